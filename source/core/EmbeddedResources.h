#pragma once

// The data compiled into the plug-in (factory presets, typefaces, knob and background images):
// include this instead of <BinaryData.h>.

#include <BinaryData.h>

namespace BinaryData
{
/** The source file name of every item, in the order of namedResourceList. JUCE's generator calls
    this list originalFilenames; the rest of the code uses this name. */
inline const char* const* const resourceFilenames = originalFilenames;
} // namespace BinaryData
