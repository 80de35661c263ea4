// Readers of the maths vector types from big-endian files. Kept apart from
// Files.h so that the byte helpers do not pull in the maths types.
#pragma once

#include "engine/core/Files.h"
#include "engine/core/Maths.h"

namespace VQ {

// A Vec3 stored as three big-endian floats x, y, z; raises the past-end
// error when fewer than 12 bytes are left.
inline Vec3 readVec3(FileReader& reader)
{
    auto v = readFloat3BE(reader);
    return Vec3{v[0], v[1], v[2]};
}

} // namespace VQ
