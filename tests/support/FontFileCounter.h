#pragma once

// Counts the font files FreeType opens in this program: JUCE reads every font file on Linux, its
// list of the system's fonts included, through FreeType's file loader. The source file that goes
// with this header takes the library's place for that loader, so it belongs in the program's own
// sources, not in a library the linker may leave out.

namespace vyn::test
{
/** Font files opened since the process started. */
int fontFilesOpened() noexcept;
} // namespace vyn::test
