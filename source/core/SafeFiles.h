#pragma once

#include <platform/Platform.h>

#include <juce_core/juce_core.h>

#include <cstddef>
#include <filesystem>
#include <functional>

// File-system helpers for everything the plug-in writes or scans below the user's folders:
// writes that never leave a half-written file, temporary names that no preset scan lists, and
// directory walks that a symlink loop or a flood of files cannot keep busy.
namespace Lumbrex::files
{
/** The file's full path for std::filesystem, whatever the platform's own encoding. */
std::filesystem::path toFileSystemPath (const juce::File& file);

/** The entry of the folder with this name, the name taken as it stands. JUCE's getChildFile
    parses its argument as a path: a name that starts with '~' becomes the home folder, and one
    like "./x" a step. A name that a folder listing gave, or one the user typed, is never a path.
    No file when the folder or the name is empty. */
juce::File childFileNamed (const juce::File& folder, const juce::String& name);

/** Ends every temporary name. It must not end in ".qel": a temporary left behind by a crash
    would otherwise be listed as a preset. */
inline constexpr const char* temporarySuffix = ".vyn-tmp";

/** True when the file or folder exists, the system grants write access, and it is not marked
    read-only (Lumbrex::platform::isMarkedReadOnly). The mark is honoured even where the system
    would let the process write anyway (a privileged process on Linux), as it is on Windows. */
bool canWriteTo (const juce::File& fileOrFolder);

/** Makes sure the folder exists, creating it and its missing parents. Every folder it creates
    goes into an existing folder that canWriteTo accepts. False when the path is empty, names a
    file, or a folder could not be made. */
bool createFolderWithParents (const juce::File& folder);

enum class TargetAccess
{
    writable,
    noFolder, // the target's folder is missing and could not be created
    denied    // canWriteTo refuses the target (when it exists as a file) or else its folder
};

/** Before a file is written over: creates the target's folder when it is missing, then requires
    write access to the target when it exists as a file, else to the folder. */
TargetAccess prepareWriteTarget (const juce::File& target);

/** True when both paths name one existing file: equal paths (with the file system's letter-case
    rule), or paths that the file system resolves to the same file (through links, "." steps or
    letter case). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** True when the name is one of the temporary names that TemporarySibling makes. */
bool isOwnTemporaryFile (const juce::File& file);

/** Deletes this plug-in's own temporary files directly in the folder whose last change is older
    than minimumAge; a younger one may belong to a write that another instance has not finished.
    Returns how many were deleted. */
int sweepStaleTemporaryFiles (const juce::File& folder, juce::RelativeTime minimumAge);

/** A temporary file next to a target, named "." + the start of the target's name (at most 64
    bytes of UTF-8, cut between characters, so that a long target name still leaves room) + "." +
    16 hex digits + temporarySuffix. Whatever is left of it goes with this object, unless keep()
    was called. */
class TemporarySibling
{
public:
    explicit TemporarySibling (const juce::File& target);

    /** With a temporary of the caller's choice, such as recoverableTemporaryFor's. */
    TemporarySibling (const juce::File& target, const juce::File& temporary);

    ~TemporarySibling();

    /** Leaves the temporary where it is when this object goes, for a later move. */
    void keep() noexcept { temporary = juce::File(); }

    const juce::File& getFile() const noexcept { return temporary; }
    const juce::File& getTarget() const noexcept { return target; }

    /** Moves the temporary over the target in one step, retrying briefly while another process
        (a virus scanner, an indexer) holds the target. */
    bool replaceTarget();

    /** Moves the temporary to the target only while nothing stands there, never over it
        (Lumbrex::platform::moveWithoutReplacing), retrying briefly while another process holds
        a file. Whatever the outcome, what stands at the target is untouched. */
    Lumbrex::platform::MoveOutcome moveToFreeTarget();

private:
    juce::File target, temporary;
    JUCE_DECLARE_NON_COPYABLE (TemporarySibling)
};

/** A temporary name next to a target that is the same for the same target every time: "." +
    the start of the target's name (as TemporarySibling) + "." + 16 hex digits of the whole
    name's hash + ".copy" + temporarySuffix. For a write that a later process finishes when this
    one ends between filling the temporary and moving it; sweepStaleTemporaryFiles leaves it. */
juce::File recoverableTemporaryFor (const juce::File& target);

enum class WriteOutcome
{
    written,
    couldNotOpen,   // the temporary file's stream did not open
    writeFailed,    // the writer failed, or the stream reported an error after flushing
    couldNotReplace // the temporary could not be moved over the target
};

/** Fills the temporary through the writer as writeThroughTemporary does, and leaves it for the
    caller to move over its target (or to drop): couldNotOpen, writeFailed or written. */
WriteOutcome fillTemporary (const TemporarySibling& temporary, std::size_t bufferSize,
                            const std::function<bool (juce::OutputStream&)>& writer);

/** Writes through a TemporarySibling: opens a stream on the temporary, lets the writer fill it
    (it returns false when a write was refused), flushes, checks the stream, closes it and moves it over the target. The target is either
    untouched or completely replaced. */
WriteOutcome writeThroughTemporary (const juce::File& target, std::size_t bufferSize,
                                    const std::function<bool (juce::OutputStream&)>& writer);

/** Bounds for findFilesBelow: entries looked at in all (files and folders) and folder levels
    below the start folder. */
struct ScanLimits
{
    int maxEntries;
    int maxDepth;
};

inline constexpr ScanLimits presetScanLimits { 4096, 8 };

/** The files below the folder, at any level within the limits, whose names match the wildcard
    (with the file system's letter-case rule). Symbolic links to folders are not followed, so a
    link loop cannot make the walk endless. Stops quietly when a limit is reached. */
juce::Array<juce::File> findFilesBelow (const juce::File& folder, const juce::String& wildcard,
                                        const ScanLimits& limits);

/** Reads a regular file of at most maxBytes. False (and out emptied) for anything else: a
    folder, device or pipe, a file that cannot be opened, or one that is, or grows, larger. */
bool readRegularFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out);
} // namespace Lumbrex::files
