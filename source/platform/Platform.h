#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The one place that talks to the operating system directly. Everything else calls these plain
// functions; the platform #ifs live in Platform.cpp only.
namespace Lumbrex::platform
{
/** The per-user application-data folder (Windows: the roaming AppData folder). Never created
    here. May be a default-constructed File when the system has none. */
juce::File userAppDataFolder();

/** The all-users application-data folder (Windows: ProgramData). Empty where the platform has
    no such folder. Never created here. */
juce::File allUsersAppDataFolder();

/** True when the file or folder carries the system's read-only mark: on Windows the read-only
    attribute of a file (Windows ignores it on folders, and sets it on some special ones),
    elsewhere the absence of every write permission bit. False when it does not exist. */
bool isMarkedReadOnly (const juce::File& fileOrFolder);

/** An exclusive lock on a file, shared by every process that asks for the same file, held while
    this object lives; the system drops it when the process ends, however it ends. The file is
    created when missing and left in place afterwards (removing it would let two processes lock
    two different files of one name). Only a regular file locks: with a link, a folder, a FIFO, a
    socket or a device at the path no lock is had, and opening never waits. Blocking otherwise:
    the constructor waits up to timeoutMs for another holder to finish. */
class ScopedFileLock
{
public:
    ScopedFileLock (const juce::File& lockFile, int timeoutMs);
    ~ScopedFileLock();

    bool isLocked() const noexcept;

private:
   #if JUCE_WINDOWS
    void* handle = nullptr;
   #else
    int descriptor = -1;
   #endif
    JUCE_DECLARE_NON_COPYABLE (ScopedFileLock)
};

/** What a move that never replaces its target did. */
enum class MoveOutcome
{
    moved,
    targetExists, // something (a file, a folder, a link) stands at the target, and stays untouched
    busy,         // another program holds one of the files right now: a retry may succeed
    failed        // the system refused it; nothing changed
};

/** Moves a file to a path in the same folder, but only while nothing is at that path: what
    stands there is never replaced, not even for an instant, and nothing is ever copied. Linux:
    renameat2 with RENAME_NOREPLACE; macOS: renamex_np with RENAME_EXCL; Windows: MoveFileExW
    without MOVEFILE_REPLACE_EXISTING. A file system without such a rename gets a hard link at the
    target, then the source's name removed; should that removal fail, the file keeps both names
    and the move still counts as done. */
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target);

/** Stands between moveWithoutReplacing and the system while it lives, so that tests can meet
    the moments and failures a real disk gives only rarely. The function runs before each move,
    with its source and target: an outcome it returns is the move's, and nothing is moved;
    nothing returned lets the move go on. With withoutOneStepMove, the move goes on as on a file
    system without the one-step no-replace rename (not on Windows, which has no other way).
    Overrides nest; not for use while another thread moves files. */
class ScopedMoveOverride
{
public:
    using BeforeMove = std::function<std::optional<MoveOutcome> (const juce::File& source, const juce::File& target)>;

    explicit ScopedMoveOverride (BeforeMove beforeMove, bool withoutOneStepMove = false);
    ~ScopedMoveOverride();

private:
    BeforeMove previous;
    bool previousWithoutOneStepMove = false;
    JUCE_DECLARE_NON_COPYABLE (ScopedMoveOverride)
};

/** Physical keys and mouse buttons as the hardware reports them right now, independent of
    which window has focus or what the host's key handling did with the event. */
enum class PhysicalKey
{
    control,
    leftWindows,
    rightWindows,
    shift,
    alt,
    leftMouseButton,
    rightMouseButton,
    middleMouseButton
};

/** True when the key or button is held down at this moment. Message thread only. */
bool isPhysicalKeyDown (PhysicalKey key);

/** Points the application-data folders somewhere else while it lives, so that tests never
    touch the real user's files. Overrides nest: the one that was in force before comes back when
    this one goes. Not for use while another thread queries the folders. */
class ScopedAppDataOverride
{
public:
    ScopedAppDataOverride (const juce::File& userFolder, const juce::File& allUsersFolder);
    ~ScopedAppDataOverride();

private:
    bool hadPrevious = false;
    juce::File previousUser, previousAllUsers;
    JUCE_DECLARE_NON_COPYABLE (ScopedAppDataOverride)
};

/** Replaces the physical key state while it lives (message thread only). */
class ScopedKeyStateOverride
{
public:
    explicit ScopedKeyStateOverride (std::function<bool (PhysicalKey)> isDown);
    ~ScopedKeyStateOverride();

private:
    std::function<bool (PhysicalKey)> previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedKeyStateOverride)
};
} // namespace Lumbrex::platform
