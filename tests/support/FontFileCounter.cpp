#include "FontFileCounter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <atomic>

namespace
{
std::atomic<int> opened { 0 };
} // namespace

// Counts the call and hands it on to the library's own loader.
extern "C" FT_Error FT_New_Face (FT_Library library, const char* path, FT_Long faceIndex, FT_Face* face)
{
    using Loader = FT_Error (*) (FT_Library, const char*, FT_Long, FT_Face*);
    static const auto real = reinterpret_cast<Loader> (dlsym (RTLD_NEXT, "FT_New_Face"));
    ++opened;
    return real != nullptr ? real (library, path, faceIndex, face) : FT_Err_Cannot_Open_Resource;
}

int vyn::test::fontFilesOpened() noexcept
{
    return opened.load();
}
