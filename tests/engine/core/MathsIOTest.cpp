// Vec3 in big-endian binary files: byte layout and round trip.
#include "engine/core/MathsIO.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Writes one vector, compares the twelve bytes exactly, then reads the same bytes back to check
// that the round trip returns the same three components.
TEST(MathsIOTest, Vec3IsThreeBigEndianFloats) {
    VQ::MemoryWriter writer;
    VQ::writeVec3(writer, {1.0f, -2.0f, 0.5f});
    const std::vector<std::uint8_t> expected = {0x3f, 0x80, 0, 0, 0xc0, 0x00, 0, 0, 0x3f, 0x00, 0, 0};
    EXPECT_EQ(writer.getBytes(), expected);
    VQ::MemoryReader reader(writer.getBytes());
    EXPECT_EQ(VQ::readVec3(reader), (VQ::Vec3{1.0f, -2.0f, 0.5f}));
}

// Eight bytes hold only two floats, so readVec3 must throw when it reads the third.
TEST(MathsIOTest, ShortInputRaisesThePastEndError) {
    const std::uint8_t bytes[8] = {0x3f, 0x80, 0, 0, 0x3f, 0x80, 0, 0};
    VQ::MemoryReader reader(bytes, sizeof bytes);
    EXPECT_THROW(VQ::readVec3(reader), std::runtime_error);
}

} // namespace
