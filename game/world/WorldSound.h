// World sounds started by the rules: one event per sound, heard at once by the
// sound scape (its immediate listener) on the triggering thread.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <string>

namespace Game {

// Triggers the world sound event, not looping. Any thread.
void playWorldSound(int32_t emitterId, const std::string& soundId, const VQ::Vec3& position);

} // namespace Game
