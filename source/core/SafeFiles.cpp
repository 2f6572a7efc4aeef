/*
 * Helpers for writing files through a hidden temporary beside the target and for reading or
 * scanning with limits. A write goes into a TemporarySibling, is filled by fillTemporary, and then
 * either replaces the target or moves onto a free name, retrying while the system refuses; the
 * destructor deletes whatever temporary is still there. isOwnTemporaryFile recognises the
 * random-named siblings so sweepStaleTemporaryFiles can remove old leftovers. findFilesBelow and
 * readRegularFile cap how much a scan or a read takes from disk.
 */
#include "SafeFiles.h"

#include <platform/Platform.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace Lumbrex::files
{
std::filesystem::path toFileSystemPath (const juce::File& file)
{
    // u8path because JUCE gives UTF-8; a plain narrow string would be read in the system's narrow
    // encoding on some platforms.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    // An empty folder or name gives a default File, which callers test with
    // getFullPathName().isEmpty().
    if (folder.getFullPathName().isEmpty() || name.isEmpty())
        return {};

    // The name is appended as given, without getChildFile's handling of ".." and separators.
    return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

namespace
{
    constexpr int hexDigitsInTemporaryName = 16;

    // File systems allow 255 bytes per name; a preset's own name may use nearly all of them.
    constexpr std::size_t maxTargetBytesInTemporaryName = 64;
    constexpr int replaceAttempts = 5;
    constexpr int replaceRetryDelayMs = 100;

    juce::String randomHex()
    {
        // A device of its own per name: shared random generators are not thread-safe, and
        // processors may be built on several threads at once.
        std::random_device device;
        // Two 32-bit draws make 64 bits, padded to 16 hex digits so every name has the length that
        // isOwnTemporaryFile checks.
        const auto value = ((juce::uint64) device() << 32) ^ (juce::uint64) device();
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', hexDigitsInTemporaryName);
    }

    /** The start of a name, at most maxBytes of UTF-8, cut between characters. */
    juce::String leadingUtf8Bytes (const juce::String& name, std::size_t maxBytes)
    {
        auto end = name.getCharPointer();
        std::size_t bytes = 0;

        // Stops before the character that would pass maxBytes: with maxBytes 4 and "aé€" (1, 2 and
        // 3 bytes) it keeps "aé".
        while (! end.isEmpty())
        {
            bytes += juce::CharPointer_UTF8::getBytesRequiredFor (*end);

            if (bytes > maxBytes)
                break;

            ++end;
        }

        return juce::String (name.getCharPointer(), end);
    }
} // namespace

bool canWriteTo (const juce::File& fileOrFolder)
{
    return fileOrFolder.getFullPathName().isNotEmpty() && fileOrFolder.exists() && fileOrFolder.hasWriteAccess()
           && ! Lumbrex::platform::isMarkedReadOnly (fileOrFolder);
}

bool createFolderWithParents (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    // The missing folders, innermost first, up to the first that exists.
    juce::Array<juce::File> missing;
    auto existing = folder;

    // Walks up to the first existing ancestor, collecting the missing folders; a root that does
    // not exist (its parent is itself) fails.
    while (! existing.exists())
    {
        missing.add (existing);
        const auto parent = existing.getParentDirectory();

        if (parent == existing)
            return false;

        existing = parent;
    }

    // An existing file where a folder is needed fails.
    if (! existing.isDirectory())
        return false;

    // Creates outermost first, checking before each one that its parent is writable.
    for (int i = missing.size(); --i >= 0;)
    {
        if (! canWriteTo (missing[i].getParentDirectory()))
            return false;

        // Another instance may have made it meanwhile.
        if (! missing[i].createDirectory() && ! missing[i].isDirectory())
            return false;
    }

    return folder.isDirectory();
}

TargetAccess prepareWriteTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory() && ! createFolderWithParents (folder))
        return TargetAccess::noFolder;

    // An existing file is checked itself; otherwise the folder a new file would be created in.
    return canWriteTo (target.existsAsFile() ? target : folder) ? TargetAccess::writable : TargetAccess::denied;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a.getFullPathName().isEmpty() || b.getFullPathName().isEmpty())
        return false;

    if (a == b)
        return true;

    // Beyond equal paths the file system decides, so two spellings or links to one file match; any
    // error, such as a missing file, gives false.
    std::error_code error;
    return std::filesystem::equivalent (toFileSystemPath (a), toFileSystemPath (b), error) && ! error;
}

bool isOwnTemporaryFile (const juce::File& file)
{
    const auto name = file.getFileName();

    // The random-named form is "." + start of the target's name + "." + 16 hex digits +
    // temporarySuffix. For target "a", the stem ".a.<16 digits>" has its last dot at 2 and 16
    // characters after it. Recoverable copies end in ".copy" before the suffix, so only 4
    // characters follow the last dot and they never match, so sweeps leave them.
    if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
        return false;

    const auto stem = name.dropLastCharacters ((int) std::strlen (temporarySuffix));
    const auto dot = stem.lastIndexOfChar ('.');

    // "." + at least one character of the target's name + "." + the hex digits.
    return dot > 1 && stem.length() - dot - 1 == hexDigitsInTemporaryName
           && stem.substring (dot + 1).containsOnly ("0123456789abcdef");
}

int sweepStaleTemporaryFiles (const juce::File& folder, juce::RelativeTime minimumAge)
{
    if (! folder.isDirectory())
        return 0;

    const auto now = juce::Time::getCurrentTime();
    int deleted = 0;

    // Only files directly in the folder; symbolic links are kept, and the age test leaves recent
    // temporaries, such as those of a write still under way, in place.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (isOwnTemporaryFile (file) && ! file.isSymbolicLink()
            && now - file.getLastModificationTime() > minimumAge && file.deleteFile())
            ++deleted;
    }

    return deleted;
}

TemporarySibling::TemporarySibling (const juce::File& targetFile)
    : target (targetFile)
{
    if (target.getFullPathName().isEmpty())
        return;

    // Up to eight random names; if all exist, temporary stays empty and fillTemporary,
    // replaceTarget and moveToFreeTarget all report failure.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // A sibling in the target's own folder, so the final replace or move stays on the same
        // volume.
        auto candidate = target.getSiblingFile ("." + leadingUtf8Bytes (target.getFileName(), maxTargetBytesInTemporaryName)
                                                + "." + randomHex() + temporarySuffix);

        if (! candidate.exists())
        {
            temporary = std::move (candidate);
            break;
        }
    }
}

// Adopts a given temporary, which the destructor will then delete; an empty target drops it.
TemporarySibling::TemporarySibling (const juce::File& targetFile, const juce::File& temporaryFile)
    : target (targetFile), temporary (targetFile.getFullPathName().isEmpty() ? juce::File() : temporaryFile)
{
}

juce::File recoverableTemporaryFor (const juce::File& target)
{
    if (target.getFullPathName().isEmpty())
        return {};

    const auto name = target.getFileName();
    // Derived from the hash of the target's name, so a given target always maps to the same copy
    // and it can be found again later.
    const auto hash = juce::String::toHexString ((juce::int64) name.hashCode64()).paddedLeft ('0', hexDigitsInTemporaryName);
    return target.getSiblingFile ("." + leadingUtf8Bytes (name, maxTargetBytesInTemporaryName) + "." + hash + ".copy"
                                  + temporarySuffix);
}

TemporarySibling::~TemporarySibling()
{
    // Removes whatever a failed or abandoned write left; after a successful replaceFileIn the file
    // has already been moved away.
    if (temporary.getFullPathName().isNotEmpty() && temporary.existsAsFile())
        temporary.deleteFile();
}

bool TemporarySibling::replaceTarget()
{
    if (temporary.getFullPathName().isEmpty() || ! temporary.existsAsFile())
        return false;

    // Five tries, 100 ms apart after the first: at most 400 ms of waiting before giving up.
    for (int attempt = 0; attempt < replaceAttempts; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (replaceRetryDelayMs);

        if (temporary.replaceFileIn (target))
            return true;
    }

    return false;
}

Lumbrex::platform::MoveOutcome TemporarySibling::moveToFreeTarget()
{
    using Lumbrex::platform::MoveOutcome;

    if (temporary.getFullPathName().isEmpty() || ! temporary.existsAsFile())
        return MoveOutcome::failed;

    auto outcome = MoveOutcome::busy;

    // Only a busy outcome is retried; success or any other failure ends the loop and is returned
    // as is.
    for (int attempt = 0; attempt < replaceAttempts && outcome == MoveOutcome::busy; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (replaceRetryDelayMs);

        outcome = Lumbrex::platform::moveWithoutReplacing (temporary, target);
    }

    return outcome;
}

WriteOutcome fillTemporary (const TemporarySibling& temporary, std::size_t bufferSize,
                            const std::function<bool (juce::OutputStream&)>& writer)
{
    if (temporary.getFile().getFullPathName().isEmpty())
        return WriteOutcome::couldNotOpen;

    juce::FileOutputStream out (temporary.getFile(), bufferSize);

    if (! out.openedOk())
        return WriteOutcome::couldNotOpen;

    const auto accepted = writer (out);
    // Flushed before the status and size are checked, so buffered bytes count.
    out.flush();

    if (! accepted || out.getStatus().failed())
        return WriteOutcome::writeFailed;

    // A write that the system cut short (a full disk, a file-size limit) leaves no error status:
    // JUCE's flush drops that result. The size on disk tells.
    return temporary.getFile().getSize() == out.getPosition() ? WriteOutcome::written : WriteOutcome::writeFailed;
}

WriteOutcome writeThroughTemporary (const juce::File& target, std::size_t bufferSize,
                                    const std::function<bool (juce::OutputStream&)>& writer)
{
    // Every early return below deletes the temporary through its destructor, leaving the target
    // untouched.
    TemporarySibling temporary (target);

    if (const auto filled = fillTemporary (temporary, bufferSize, writer); filled != WriteOutcome::written)
        return filled;

    return temporary.replaceTarget() ? WriteOutcome::written : WriteOutcome::couldNotReplace;
}

juce::Array<juce::File> findFilesBelow (const juce::File& folder, const juce::String& wildcard,
                                        const ScanLimits& limits)
{
    juce::Array<juce::File> found;

    if (! folder.isDirectory())
        return found;

    const auto ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    // Each pending folder carries its depth, the root being 0. With maxDepth 1, files in the
    // folder and its direct subfolders are found, none deeper.
    std::vector<std::pair<juce::File, int>> pending { { folder, 0 } };
    int entriesSeen = 0;

    // Breadth first with an explicit list: no recursion, whatever the depth on disk.
    for (std::size_t next = 0; next < pending.size(); ++next)
    {
        const auto current = pending[next];

        for (const auto& entry : juce::RangedDirectoryIterator (current.first, false, "*",
                                                                 juce::File::findFilesAndDirectories))
        {
            // Files and folders alike count toward maxEntries; at the limit, the files found so
            // far are returned.
            if (++entriesSeen > limits.maxEntries)
                return found;

            const auto file = entry.getFile();

            if (entry.isDirectory())
            {
                // Linked folders are not followed, so a link loop cannot make the list grow
                // without end.
                if (current.second < limits.maxDepth && ! file.isSymbolicLink())
                    pending.emplace_back (file, current.second + 1);
            }
            else if (file.getFileName().matchesWildcard (wildcard, ignoreCase))
            {
                found.add (file);
            }
        }
    }

    return found;
}

bool readRegularFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out)
{
    // Cleared first, so any failure leaves out empty.
    out.reset();

    if (file.getFullPathName().isEmpty())
        return false;

    std::error_code error;
    // status follows links: a link to a regular file is read, while folders, devices and pipes are
    // refused.
    const auto status = std::filesystem::status (toFileSystemPath (file), error);

    if (error || ! std::filesystem::is_regular_file (status))
        return false;

    const auto size = file.getSize();

    if (size < 0 || (juce::uint64) size > maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // One byte more than allowed, so that a file that grew since its size was taken is still
    // recognised as too large.
    out.setSize (maxBytes + 1);
    std::size_t total = 0;

    while (total <= maxBytes)
    {
        // Each read asks only for the remaining room. With maxBytes 10 and a file grown to 15
        // bytes, 11 are read, total exceeds 10, and the read fails.
        const auto read = in.read (static_cast<char*> (out.getData()) + total, (int) (maxBytes + 1 - total));

        if (read <= 0)
            break;

        total += (std::size_t) read;
    }

    if (total > maxBytes || in.getStatus().failed())
    {
        out.reset();
        return false;
    }

    // Trims the extra byte and any unused room to the length actually read.
    out.setSize (total);
    return true;
}
} // namespace Lumbrex::files
