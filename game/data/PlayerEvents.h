// The events the player's progress triggers, kept apart so the progress
// itself does not depend on the event channels' header.
#pragma once

namespace Game {

// Triggers Game::InventoryChanged (its listeners are on the draw thread, so
// none runs under the caller's lock). Any thread.
void announceInventoryChanged();
// Triggers Game::RunUnlocked, likewise.
void announceRunUnlocked();

} // namespace Game
