// Maths values in the engine's big-endian binary files.
#include "engine/core/MathsIO.h"

#include "engine/core/Files.h"

namespace VQ {

Vec3 readVec3(FileReader& reader) {
    std::array<float, 3> v = readFloat3BE(reader);
    return {v[0], v[1], v[2]};
}

void writeVec3(FileWriter& writer, Vec3 value) {
    writeFloat(writer, value.x);
    writeFloat(writer, value.y);
    writeFloat(writer, value.z);
}

} // namespace VQ
