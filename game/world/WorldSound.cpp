// World sound requests go out on the world sound event channel.
#include "game/world/WorldSound.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"

namespace Game {

void playWorldSound(int32_t emitterId, const std::string& soundId, const VQ::Vec3& position)
{
    PlayWorldSound event;
    event.emitterId = emitterId;
    event.soundId = soundId;
    event.loop = false;
    event.position = position;
    VQ::ThreadEventListeners<PlayWorldSound>::trigger(std::move(event));
}

} // namespace Game
