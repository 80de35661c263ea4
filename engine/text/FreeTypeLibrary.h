// The FreeType library handle shared by the font library and its faces, with
// the one mutex under which faces and strokers are made and freed (FreeType
// allows no concurrent use of a library for those). Only engine/text includes it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace VQ {

struct FreeTypeLibrary {
    FreeTypeLibrary() = default;
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    ~FreeTypeLibrary()
    {
        if (library)
            FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    std::mutex mutex;
};

} // namespace VQ
