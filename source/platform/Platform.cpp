/*
 * Gives the rest of the program one plain function for each operating-system service it needs: the
 * application-data folders, a read-only test, an exclusive file lock, a move that never replaces
 * its target, and the live state of keys and mouse buttons. The per-platform branches stay inside
 * each function. Tests swap in replacements through three scoped override objects, each saving
 * what was in force and putting it back when destroyed, so they nest as long as they end in
 * reverse order. The folder and move overrides live in file-scope state behind their own mutexes.
 * The key-state hook is a function-local static with no lock.
 */
#include "Platform.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
#elif JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
 #include <X11/keysym.h>
#elif JUCE_MAC
 #include <CoreGraphics/CoreGraphics.h>
#endif

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Lumbrex::platform
{
namespace
{
    // Both folders are replaced together, so an override with an empty allUsers folder makes
    // allUsersAppDataFolder return empty on every platform.
    struct FolderOverride
    {
        juce::File user, allUsers;
    };

    std::mutex overrideMutex;
    // Empty means the real system locations are used.
    std::optional<FolderOverride> folderOverride;

    // moveWithoutReplacing copies this whole under moveOverrideMutex. The hook then runs with the
    // mutex released, so it may itself start a move or install an override without deadlocking.
    struct MoveOverride
    {
        ScopedMoveOverride::BeforeMove beforeMove;
        bool withoutOneStepMove = false;
    };

    std::mutex moveOverrideMutex;
    MoveOverride moveOverride;

   #if ! JUCE_WINDOWS
    // Maps errno after a failed rename or link. Anything standing at the target gives targetExists
    // (ENOTEMPTY for a non-empty folder there), EBUSY and ETXTBSY give busy so a caller may retry,
    // and every other code gives failed.
    MoveOutcome moveOutcomeFor (int error)
    {
        switch (error)
        {
            case EEXIST:
            case ENOTEMPTY: return MoveOutcome::targetExists;
            case EBUSY:
            case ETXTBSY:   return MoveOutcome::busy;
            default:        return MoveOutcome::failed;
        }
    }

    // For a file system without a one-step rename that refuses an existing target: a second name
    // is only ever made where none exists, and once the file has it, the first name can go.
    MoveOutcome moveByLinking (const char* source, const char* target)
    {
        // link never replaces an existing name; it fails with EEXIST, which becomes targetExists,
        // so the no-replace rule holds on this path too.
        if (::link (source, target) != 0)
            return moveOutcomeFor (errno);

        // Should this fail, the file is in place all the same; its old name is a temporary that
        // its owner deletes.
        ::unlink (source);
        return MoveOutcome::moved;
    }

    // The file system does not know the one-step no-replace rename.
    bool lacksOneStepMove (int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }
   #endif

    // A function-local static with no mutex, reached by ScopedKeyStateOverride and
    // isPhysicalKeyDown.
    std::function<bool (PhysicalKey)>& keyStateOverride()
    {
        static std::function<bool (PhysicalKey)> hook;
        return hook;
    }

   #if JUCE_WINDOWS
    int virtualKeyFor (PhysicalKey key)
    {
        switch (key)
        {
            case PhysicalKey::control:           return VK_CONTROL;
            case PhysicalKey::leftWindows:       return VK_LWIN;
            case PhysicalKey::rightWindows:      return VK_RWIN;
            case PhysicalKey::shift:             return VK_SHIFT;
            case PhysicalKey::alt:               return VK_MENU;
            case PhysicalKey::leftMouseButton:   return VK_LBUTTON;
            case PhysicalKey::rightMouseButton:  return VK_RBUTTON;
            case PhysicalKey::middleMouseButton: return VK_MBUTTON;
        }

        // Reached only for a value outside the enumeration.
        return 0;
    }
   #elif JUCE_LINUX || JUCE_BSD
    // One connection of our own, opened on first use and kept for the process: the query
    // must not depend on JUCE's private windowing internals.
    Display* keyStateDisplay()
    {
        static Display* display = nullptr;
        static std::once_flag once;
        // call_once makes concurrent first calls open a single connection. When XOpenDisplay
        // fails, the null is kept and never retried, so every later query reports false.
        std::call_once (once, [] { display = XOpenDisplay (nullptr); });
        return display;
    }

    /** True when any of the keys is down; 0 ends the list. */
    bool isAnyKeySymDown (Display* display, KeySym first, KeySym second = 0)
    {
        // XQueryKeymap fills 32 bytes, one bit per keycode from 0 to 255. Keycode 37, for example,
        // is bit 5 of byte 4, found by code >> 3 and code & 7.
        char keymap[32] = {};
        XQueryKeymap (display, keymap);

        for (const auto sym : { first, second })
        {
            // A keysym of 0 (the absent second key), or one with no keycode on this keyboard, is
            // skipped.
            const auto code = sym != 0 ? XKeysymToKeycode (display, sym) : 0;

            if (code != 0 && (keymap[code >> 3] & (1 << (code & 7))) != 0)
                return true;
        }

        return false;
    }

    bool isPointerButtonDown (Display* display, unsigned int buttonMask)
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;

        // XQueryPointer returns False when the pointer is on another screen, which counts as no
        // button down.
        return XQueryPointer (display, DefaultRootWindow (display), &root, &child,
                              &rootX, &rootY, &winX, &winY, &mask)
               && (mask & buttonMask) != 0;
    }
   #endif
} // namespace

juce::File userAppDataFolder()
{
    {
        // Only the override lookup is locked; the system query runs after the lock is released.
        const std::lock_guard<std::mutex> lock (overrideMutex);
        if (folderOverride.has_value())
            return folderOverride->user;
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File allUsersAppDataFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overrideMutex);
        if (folderOverride.has_value())
            return folderOverride->allUsers;
    }

   #if JUCE_WINDOWS || JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
   #else
    // Linux has no machine-wide counterpart of the per-user application-data folder.
    return {};
   #endif
}

bool isMarkedReadOnly (const juce::File& fileOrFolder)
{
    // An empty path is answered without asking the system.
    if (fileOrFolder.getFullPathName().isEmpty())
        return false;

   #if JUCE_WINDOWS
    const auto attributes = GetFileAttributesW (fileOrFolder.getFullPathName().toWideCharPointer());

    // Folders are excluded because Windows ignores the attribute on them. A missing path gives
    // INVALID_FILE_ATTRIBUTES and so false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
           && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
   #else
    struct stat info {};

    // Read-only means no write bit for anyone, not just for this user: mode 0444 gives true, while
    // 0644 and 0200 give false. A failed stat, as for a missing path, gives false.
    return stat (fileOrFolder.getFullPathName().toRawUTF8(), &info) == 0
           && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
   #endif
}

// An empty path or any failure leaves the object unlocked, which isLocked reports.
ScopedFileLock::ScopedFileLock (const juce::File& lockFile, int timeoutMs)
{
    if (lockFile.getFullPathName().isEmpty())
        return;

    constexpr int pollIntervalMs = 10;
    // The deadline is fixed before opening. A negative timeout becomes 0, which still makes one
    // attempt, and with 100 ms a held lock is retried about every 10 ms until the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    // Read access is all a lock needs: a lock file that another account made (a host once run
    // with other rights) still locks.

   #if JUCE_WINDOWS
    // Not through a reparse point: a link there would make the lock somebody else's file.
    const auto file = CreateFileW (lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (file == INVALID_HANDLE_VALUE)
        return;

    BY_HANDLE_FILE_INFORMATION information {};

    // Only a file on a disk is a lock: a pipe or a device there is no file of ours.
    if (GetFileType (file) != FILE_TYPE_DISK || ! GetFileInformationByHandle (file, &information)
        || (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY
                                            | FILE_ATTRIBUTE_DEVICE)) != 0)
    {
        CloseHandle (file);
        return;
    }

    for (;;)
    {
        OVERLAPPED region {};

        // One byte at offset 0 is locked, matching the unlock in the destructor. FAIL_IMMEDIATELY
        // hands the waiting to this loop, so the timeout applies.
        if (LockFileEx (file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region))
        {
            handle = file;
            return;
        }

        // Any error other than a lock held elsewhere ends the attempt at once.
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline)
            break;

        Sleep (pollIntervalMs);
    }

    CloseHandle (file);
   #else
    // O_NOFOLLOW: a link there would make the lock, and the file it creates, somebody else's.
    // O_NONBLOCK: opening a FIFO there would otherwise wait for a writer for ever, and the host
    // with it; on a regular file it changes nothing, flock included.
    const auto fd = ::open (lockFile.getFullPathName().toRawUTF8(),
                            O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);

    if (fd < 0)
        return;

    struct stat information {};

    // Checked on the open descriptor, so the test covers the object actually opened, not whatever
    // the path names a moment later.
    if (::fstat (fd, &information) != 0 || ! S_ISREG (information.st_mode))
    {
        ::close (fd);
        return;
    }

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return;
        }

        // EINTR is retried like a held lock; any other error gives up at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs));
    }

    ::close (fd);
   #endif
}

ScopedFileLock::~ScopedFileLock()
{
   #if JUCE_WINDOWS
    if (handle != nullptr)
    {
        OVERLAPPED region {};
        UnlockFileEx (handle, 0, 1, 0, &region);
        CloseHandle (handle);
    }
   #else
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
    }
   #endif
}

bool ScopedFileLock::isLocked() const noexcept
{
   #if JUCE_WINDOWS
    return handle != nullptr;
   #else
    return descriptor >= 0;
   #endif
}

// Empty paths fail before the override hook sees them. The hook is copied under the lock and run
// without it, and an outcome it returns ends the call with nothing moved.
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return MoveOutcome::failed;

    MoveOverride hook;

    {
        const std::lock_guard<std::mutex> lock (moveOverrideMutex);
        hook = moveOverride;
    }

    if (hook.beforeMove != nullptr)
        if (const auto outcome = hook.beforeMove (source, target))
            return *outcome;

   #if JUCE_WINDOWS
    const auto* from = source.getFullPathName().toWideCharPointer();
    const auto* to = target.getFullPathName().toWideCharPointer();

    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything is there; without
    // MOVEFILE_COPY_ALLOWED it never becomes a copy.
    if (MoveFileExW (from, to, 0))
        return MoveOutcome::moved;

    const auto error = GetLastError();

    // The attribute check on the target also catches a failure reported under another code while
    // something stands there, so a present target wins over busy.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || GetFileAttributesW (to) != INVALID_FILE_ATTRIBUTES)
        return MoveOutcome::targetExists;

    // A virus scanner or an indexer that has the file open.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED)
        return MoveOutcome::busy;

    return MoveOutcome::failed;
   #else
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    // Test path: goes straight to the hard-link fallback, as on a file system without the one-step
    // rename.
    if (hook.withoutOneStepMove)
        return moveByLinking (from, to);

    #if JUCE_LINUX
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;
    #elif JUCE_MAC
    if (::renamex_np (from, to, RENAME_EXCL) == 0)
        return MoveOutcome::moved;
    #else
    // Other systems have no no-replace rename, so ENOSYS sends them to the hard-link path below.
    errno = ENOSYS;
    #endif

    // errno is read once, before anything else can overwrite it.
    const auto error = errno;
    // A file system that rejects the flag gets the link fallback; any other error is mapped
    // directly.
    return lacksOneStepMove (error) ? moveByLinking (from, to) : moveOutcomeFor (error);
   #endif
}

// Saves both fields of the override in force and installs the new pair under the lock. The
// destructor puts the saved pair back, so overrides restore correctly only when destroyed in
// reverse order of creation.
ScopedMoveOverride::ScopedMoveOverride (BeforeMove beforeMove, bool withoutOneStepMove)
{
    const std::lock_guard<std::mutex> lock (moveOverrideMutex);
    previous = std::move (moveOverride.beforeMove);
    previousWithoutOneStepMove = moveOverride.withoutOneStepMove;
    moveOverride = { std::move (beforeMove), withoutOneStepMove };
}

ScopedMoveOverride::~ScopedMoveOverride()
{
    const std::lock_guard<std::mutex> lock (moveOverrideMutex);
    moveOverride = { std::move (previous), previousWithoutOneStepMove };
}

bool isPhysicalKeyDown (PhysicalKey key)
{
    // An installed hook answers for every key, on every platform.
    if (auto& hook = keyStateOverride())
        return hook (key);

   #if JUCE_WINDOWS
    // The high bit 0x8000 of GetAsyncKeyState is set while the key is down.
    return (GetAsyncKeyState (virtualKeyFor (key)) & 0x8000) != 0;
   #elif JUCE_LINUX || JUCE_BSD
    auto* display = keyStateDisplay();

    if (display == nullptr)
        return false;

    switch (key)
    {
        case PhysicalKey::control:           return isAnyKeySymDown (display, XK_Control_L, XK_Control_R);
        case PhysicalKey::leftWindows:       return isAnyKeySymDown (display, XK_Super_L);
        case PhysicalKey::rightWindows:      return isAnyKeySymDown (display, XK_Super_R);
        case PhysicalKey::shift:             return isAnyKeySymDown (display, XK_Shift_L, XK_Shift_R);
        case PhysicalKey::alt:               return isAnyKeySymDown (display, XK_Alt_L, XK_Alt_R);
        // X numbers the middle button 2 and the right button 3, hence Button3Mask for the right
        // button.
        case PhysicalKey::leftMouseButton:   return isPointerButtonDown (display, Button1Mask);
        case PhysicalKey::rightMouseButton:  return isPointerButtonDown (display, Button3Mask);
        case PhysicalKey::middleMouseButton: return isPointerButtonDown (display, Button2Mask);
    }
    return false;
   #elif JUCE_MAC
    switch (key)
    {
        case PhysicalKey::control:           return CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x3B) || CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x3E);
        case PhysicalKey::leftWindows:       return CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x37);
        case PhysicalKey::rightWindows:      return CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x36);
        case PhysicalKey::shift:             return CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x38) || CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x3C);
        case PhysicalKey::alt:               return CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x3A) || CGEventSourceKeyState (kCGEventSourceStateHIDSystemState, 0x3D);
        case PhysicalKey::leftMouseButton:   return CGEventSourceButtonState (kCGEventSourceStateHIDSystemState, kCGMouseButtonLeft);
        case PhysicalKey::rightMouseButton:  return CGEventSourceButtonState (kCGEventSourceStateHIDSystemState, kCGMouseButtonRight);
        case PhysicalKey::middleMouseButton: return CGEventSourceButtonState (kCGEventSourceStateHIDSystemState, kCGMouseButtonCenter);
    }
    return false;
   #else
    // Platforms without a branch report every key as up.
    juce::ignoreUnused (key);
    return false;
   #endif
}

// Saves the override in force, if any, before replacing it. hadPrevious tells the destructor
// whether to restore it or return to the system locations.
ScopedAppDataOverride::ScopedAppDataOverride (const juce::File& userFolder, const juce::File& allUsersFolder)
{
    const std::lock_guard<std::mutex> lock (overrideMutex);

    if (folderOverride.has_value())
    {
        hadPrevious = true;
        previousUser = folderOverride->user;
        previousAllUsers = folderOverride->allUsers;
    }

    folderOverride = FolderOverride { userFolder, allUsersFolder };
}

ScopedAppDataOverride::~ScopedAppDataOverride()
{
    const std::lock_guard<std::mutex> lock (overrideMutex);

    if (hadPrevious)
        folderOverride = FolderOverride { previousUser, previousAllUsers };
    else
        folderOverride.reset();
}

// The previous hook is moved out into previous before the new one goes in, and the destructor
// moves it back.
ScopedKeyStateOverride::ScopedKeyStateOverride (std::function<bool (PhysicalKey)> isDown)
    : previous (std::move (keyStateOverride()))
{
    keyStateOverride() = std::move (isDown);
}

ScopedKeyStateOverride::~ScopedKeyStateOverride()
{
    keyStateOverride() = std::move (previous);
}
} // namespace Lumbrex::platform
