// The events the player's progress triggers (see PlayerEvents.h).
#include "game/data/PlayerEvents.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"

namespace Game {

void announceInventoryChanged() {
    VQ::ThreadEventListeners<InventoryChanged>::trigger(InventoryChanged{});
}

void announceRunUnlocked() {
    VQ::ThreadEventListeners<RunUnlocked>::trigger(RunUnlocked{});
}

} // namespace Game
