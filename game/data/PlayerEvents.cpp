// The events the player's progress triggers (see PlayerEvents.h).
#include "game/data/PlayerEvents.h"

namespace Game {

void announceInventoryChanged() {
    // Wired to the InventoryChanged event channel once the event records exist.
}

} // namespace Game
