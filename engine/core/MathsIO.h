// Maths values read from and written to the engine's binary files: three
// big-endian floats for a Vec3. One thread at a time per reader or writer.
#pragma once

#include "engine/core/Maths.h"

namespace VQ {

class FileReader;
class FileWriter;

// x, y, z as big-endian floats; a short read raises the reader's
// past-the-end error and gives no value.
Vec3 readVec3(FileReader& reader);
void writeVec3(FileWriter& writer, Vec3 value);

} // namespace VQ
