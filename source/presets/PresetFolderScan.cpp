#include "PresetFolderScan.h"

#include "PresetLibrary.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <type_traits>

namespace
{
juce::String idFromRelativePath (const juce::String& relativePath)
{
    const auto path = relativePath.replaceCharacter ('\\', '/');
    const auto extensionAt = path.lastIndexOf (PresetLibrary::presetExtension);
    return extensionAt < 0 ? path : path.substring (0, extensionAt);
}

// The preset list's walk. It follows folder links, because users keep presets in linked folders
// (a synced folder linked into User), but a link may also lead into a huge tree or back into
// itself, and the walk runs on the message thread: so each real folder is walked once, folders
// reached without a link go before those reached through one, and depth and entries are bounded.
class PresetFolderWalk
{
public:
    explicit PresetFolderWalk (const Lumbrex::files::ScanLimits& limitsToUse)
        : limits (limitsToUse), linked ((std::size_t) juce::jmax (0, limitsToUse.maxDepth) + 1)
    {
    }

    /** Walks the folder after those added before it, with ids relative to base. */
    void addRoot (const juce::File& folder, const juce::File& base)
    {
        if (folder.getFullPathName().isEmpty())
            return;

        std::error_code error;
        auto real = std::filesystem::canonical (Lumbrex::files::toFileSystemPath (folder), error);

        if (error || ! std::filesystem::is_directory (real, error) || error)
            return;

        roots.push_back ({ base, {} });
        direct.items.push_back ({ folder, std::move (real), 0, roots.size() - 1 });
    }

    void run (std::vector<ScannedPresetFile>& found)
    {
        while (auto* queue = nextQueue())
        {
            // Moved out: walking the folder may grow the queue it came from.
            const auto pending = std::move (queue->items[queue->next++]);

            if (! roots[pending.root].walked.insert (pending.real).second)
                continue;

            if (! walkFolder (pending, queue != &direct, found))
                return;
        }
    }

private:
    struct PendingFolder
    {
        juce::File folder;              // as the ids will spell it
        std::filesystem::path real;     // every link on the way resolved
        int depth;
        std::size_t root;
    };

    struct Queue
    {
        std::vector<PendingFolder> items;
        std::size_t next = 0;

        bool isEmpty() const noexcept { return next >= items.size(); }
    };

    struct Root
    {
        juce::File base;
        std::set<std::filesystem::path> walked;
    };

    // Folders reached without a link, breadth first; then those reached through one, shallowest
    // first, so that a folder two links lead to is walked where it leaves the most room below.
    Queue* nextQueue()
    {
        if (! direct.isEmpty())
            return &direct;

        for (auto& queue : linked)
            if (! queue.isEmpty())
                return &queue;

        return nullptr;
    }

    // False once the entry bound is reached.
    bool walkFolder (const PendingFolder& pending, bool reachedThroughLink, std::vector<ScannedPresetFile>& found)
    {
        std::error_code error;
        std::filesystem::directory_iterator it (pending.real, std::filesystem::directory_options::skip_permission_denied, error);

        for (const std::filesystem::directory_iterator end; ! error && it != end; it.increment (error))
        {
            if (++entriesExamined > limits.maxEntries)
                return false;

            const auto& entry = *it;
            const auto name = entry.path().filename();
            std::error_code typeError;

            // The type comes with the folder listing; only a link costs a look at its target.
            if (entry.is_directory (typeError))
            {
                if (pending.depth >= limits.maxDepth)
                    continue;

                // Anything but a plain folder leads elsewhere: a symbolic link, or on Windows a
                // junction. A plain folder's real path is its real parent's and its own name.
                const auto isLink = entry.symlink_status (typeError).type() != std::filesystem::file_type::directory;
                auto real = isLink ? std::filesystem::canonical (entry.path(), typeError) : pending.real / name;

                if (typeError || roots[pending.root].walked.count (real) != 0)
                    continue;

                auto& queue = isLink || reachedThroughLink ? linked[(std::size_t) pending.depth + 1] : direct;
                queue.items.push_back ({ Lumbrex::files::childFileNamed (pending.folder, toJuceString (name.c_str())),
                                         std::move (real), pending.depth + 1, pending.root });
            }
            else if (isPresetFileName (name))
            {
                const auto file = Lumbrex::files::childFileNamed (pending.folder, toJuceString (name.c_str()));
                found.push_back ({ idFromRelativePath (file.getRelativePathFrom (roots[pending.root].base)), file });
            }
        }

        return true;
    }

    // Names as the system gives them: UTF-8 bytes here, UTF-16 on Windows (where a conversion to
    // UTF-8 would throw on a lone surrogate).
    static juce::String toJuceString (const char* utf8) { return juce::String::fromUTF8 (utf8); }
    static juce::String toJuceString (const wchar_t* wide) { return juce::String (wide); }

    // "*.qel" with the file system's letter-case rule, without making a string of every name.
    static bool isPresetFileName (const std::filesystem::path& name)
    {
        const auto& native = name.native();
        const auto* extension = PresetLibrary::presetExtension;
        const auto length = std::char_traits<char>::length (extension);

        if (native.size() < length)
            return false;

        const auto caseSensitive = juce::File::areFileNamesCaseSensitive();

        using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;

        for (std::size_t i = 0; i < length; ++i)
        {
            const auto c = (Unit) native[native.size() - length + i];
            const auto wanted = (Unit) extension[i];

            if (c == wanted)
                continue;

            if (caseSensitive || c >= 128 || std::tolower ((int) c) != std::tolower ((int) wanted))
                return false;
        }

        return true;
    }

    const Lumbrex::files::ScanLimits limits;
    std::vector<Root> roots;
    Queue direct;
    std::vector<Queue> linked; // by depth
    int entriesExamined = 0;
};
} // namespace

void scanPresetFolder (const juce::File& folder, const juce::File& base, std::vector<ScannedPresetFile>& found,
                       const Lumbrex::files::ScanLimits& limits)
{
    PresetFolderWalk walk (limits);
    walk.addRoot (folder, base);
    walk.run (found);
}

std::vector<ScannedPresetFile> scanPresetRoots (const juce::Array<juce::File>& roots, const Lumbrex::files::ScanLimits& limits)
{
    PresetFolderWalk walk (limits);

    for (const auto& root : roots)
        walk.addRoot (root, root);

    std::vector<ScannedPresetFile> found;
    walk.run (found);
    return found;
}
