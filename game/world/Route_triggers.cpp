// A route's triggers: cell triggers on enter, leave and tap, the round count
// of the triggers without a cell, start and end triggers, the tiles' own
// trigger names, and every effect in its fixed order.
#include "game/world/Route.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/HashString.h"
#include "game/data/Player.h"
#include "game/data/PlayerEvents.h"
#include "game/data/TileLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/PlayerController.h"
#include "game/world/TileState.h"
#include "game/world/WorldPorts.h"
#include "game/world/WorldSound.h"

#include <limits>

namespace Game {
namespace {

// Position for sounds that play without a place in the world.
const VQ::Vec3 NoPlace{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity()};

} // namespace

// A trigger that names a collected event fires only while the player has not yet recorded that
// one-time event. With no name, or no player, it always may. The event set is read under the
// player's own mutex.
bool Route::collectedRuleAllows(const RouteLayoutTrigger& trigger) const
{
    if (trigger.collected.empty() || !services_.player)
        return true;
    std::lock_guard lock(services_.player->mutex);
    return services_.player->oneTimeEvents.count(trigger.collected) == 0;
}

// Every condition must hold. The type must match. A named piece must be the piece given. A side
// other than -1 must own the piece's controller. Finally the collected rule must allow it. With a
// null piece, any trigger that names a piece or a side fails.
bool Route::cellTriggerApplies(const RouteLayoutTrigger& trigger, const std::shared_ptr<GamePiece>& piece,
                               TriggerType type)
{
    if (trigger.type != type)
        return false;
    if (!trigger.pieceId.empty() && !(piece && piece->pieceState().definition().id == trigger.pieceId))
        return false;
    if (trigger.playerId != -1) {
        auto controller = piece ? findPieceController(*piece) : nullptr;
        if (!controller || controller->playerId() != trigger.playerId)
            return false;
    }
    return collectedRuleAllows(trigger);
}

bool Route::hasPendingTapTrigger(const HexCell& cell)
{
    // A trigger that no tap can fire now (its collected rule holds it back,
    // or it names a piece or a side, which a tap never carries) is not
    // waiting for one: the tap goes on as on a cell without it.
    std::lock_guard lock(mutex_);
    // entry->second marks a trigger that has already fired; only unfired ones count as waiting for
    // a tap.
    for (const auto& entry : cell.triggers) {
        if (entry && entry->first && !entry->second && cellTriggerApplies(*entry->first, nullptr, TriggerType::Tap))
            return true;
    }
    return false;
}

void Route::checkCellTriggers(const HexCellPtr& cell, const std::shared_ptr<GamePiece>& piece, TriggerType type)
{
    if (!cell)
        return;
    std::lock_guard lock(mutex_);
    // The loop runs over a copy because an effect's cancelTriggers may clear this cell's list
    // mid-loop. The entries point to the same pairs, so marking one fired still reaches the cell.
    const auto entries = cell->triggers;
    for (const auto& entry : entries) {
        const RouteLayoutTrigger& trigger = *entry->first;
        if (!cellTriggerApplies(trigger, piece, type))
            continue;
        applyTrigger(trigger);
        entry->second = true;
    }
}

// Expects a cell with tile state, as its callers check. The view gets the new mesh and animation
// at once, while the sound goes through announce and so waits for the results during end triggers.
void Route::showTileState(const HexCellPtr& cell)
{
    const TileStateDefinition& state = cell->tileState->state();
    const int32_t index = grid_->cellIndex(cell->coord);
    if (auto routeView = view()) {
        routeView->setTileMesh(index, state.MeshId);
        routeView->playTileAnimation(index, state.MeshId, state.AnimId, state.AnimLoops);
    }
    if (!state.SoundId.empty())
        announce([sound = state.SoundId, at = cell->position] { playWorldSound(0, sound, at); });
}

void Route::fireTileTrigger(const HexCellPtr& cell, const std::string& name)
{
    if (!cell || !cell->tileState || !cell->tileState->hasExit(name))
        return;
    cell->tileState->fireTrigger(name);
    showTileState(cell);
}

// mutex_ is taken again while callers already hold it, so it has to allow re-entry from the same
// thread. Effects run in list order, and each effect's parts in this fixed order.
void Route::applyTrigger(const RouteLayoutTrigger& trigger)
{
    std::lock_guard lock(mutex_);
    for (const TriggerEffect& e : trigger.effects) {
        HexCellPtr q = grid_->getCell({e.x, e.y});
        // The tile is redrawn even when it lacks the named exit.
        if (!e.exit.empty() && q && q->tileState) {
            if (q->tileState->hasExit(e.exit))
                q->tileState->fireTrigger(e.exit);
            showTileState(q);
        }
        if (!e.soundId.empty())
            announce([sound = e.soundId] { playWorldSound(0, sound, NoPlace); });
        if (!e.msgId.empty()) {
            if (!q)
                VQ::fatalError("Route::%d implement trigger messages not in a route tooltip.", 731);
            TileTooltip tooltip;
            tooltip.position = q->position;
            tooltip.messageId = e.msgId;
            announce([tooltip] { VQ::ThreadEventListeners<TileTooltip>::trigger(TileTooltip(tooltip)); });
        }
        if (!e.onetimeEvent.empty()) {
            std::lock_guard playerLock(player().mutex);
            player().oneTimeEvents.insert(e.onetimeEvent);
        }
        // The item always goes to the player. Side stats and a pause lock are added only when
        // effectSide gives a side; otherwise the screen gets a null pause.
        if (!e.item.empty()) {
            auto receiver = effectSide();
            player().addItem(e.item);
            std::shared_ptr<PlayerPauseLock> pause;
            if (receiver) {
                receiver->stats.collected.push_back(e.item);
                pause = pauseSide(receiver->playerId());
            }
            announce([item = e.item, pause] {
                VQ::ThreadEventListeners<TransitionInScreen>::trigger({"ItemCollected", item, pause});
            });
        }
        // waypointHolds_ keeps the hold for later use, and controllers that already carry this
        // waypoint get it now.
        if (!e.waypoint.empty()) {
            waypointHolds_[e.waypoint] = e.waypointWait;
            for (const auto& [id, s] : sides_) {
                (void)id;
                for (const auto& controller : s->controllers()) {
                    for (WaypointEntry& entry : controller->waypoints) {
                        if (entry.waypoint && entry.waypoint->id == e.waypoint)
                            entry.hold = e.waypointWait;
                    }
                }
            }
        }
        if (!e.screenId.empty()) {
            auto pause = std::make_shared<PlayerPauseLock>();
            if (auto receiver = effectSide())
                receiver->addPauseLock(pause);
            announce([screen = e.screenId, data = e.screenData, pause] {
                VQ::ThreadEventListeners<TransitionInScreen>::trigger({screen, data, pause});
            });
        }
        // The announcement carries the side's energy total after the change, not the delta.
        if (e.energy != 0) {
            if (auto receiver = effectSide()) {
                receiver->energy += e.energy;
                announce([energy = receiver->energy] { VQ::ThreadEventListeners<EnergyChanged>::trigger({energy}); });
            }
        }
        if (e.unlockShoves)
            player().shovesUnlocked.store(true);
        if (e.unlockSlips)
            player().slipsUnlocked.store(true);
        if (e.unlockRun) {
            player().runUnlocked.store(true);
            announce([] { VQ::ThreadEventListeners<RunUnlocked>::trigger({}); });
        }
        if (e.cancelTriggers) {
            if (!q)
                VQ::fatalError("Route: story route '%s' cancels the triggers of (%d, %d), which is not on the grid.",
                               storyRoute_->id.c_str(), e.x, e.y);
            // Cleared triggers never fire again, including any later entries on this cell for the
            // rest of this pass.
            q->triggers.clear();
        }
    }
}

// Each call counts one round. A trigger with turns 3 fires on the third call. EveryTurns then
// resets and fires again on the sixth, while AfterTurns counts on past 3 and so fires once.
void Route::advanceTriggerTurns()
{
    std::lock_guard lock(mutex_);
    for (TurnTriggerState& state : turnTriggers_) {
        const RouteLayoutTrigger& trigger = *state.trigger;
        if (trigger.type != TriggerType::AfterTurns && trigger.type != TriggerType::EveryTurns)
            continue;
        state.counter += 1;
        if (state.counter != trigger.turns || !collectedRuleAllows(trigger))
            continue;
        applyTrigger(trigger);
        if (trigger.type == TriggerType::EveryTurns)
            state.counter = 0;
    }
}

// Fires each trigger of the type in turnTriggers_ order, subject to its collected rule; the round
// counters are left alone.
void Route::applyTriggersOfType(TriggerType type)
{
    std::lock_guard lock(mutex_);
    for (const TurnTriggerState& state : turnTriggers_) {
        if (state.trigger->type == type && collectedRuleAllows(*state.trigger))
            applyTrigger(*state.trigger);
    }
}

void Route::fireStartTriggers()
{
    applyTriggersOfType(TriggerType::Start);
}

void Route::fireEndTriggers()
{
    // What they give is the player's at once (and saved with the end); what
    // they show comes after the results.
    holdingAnnouncements_ = true;
    applyTriggersOfType(TriggerType::End);
    // Back off so later announcements run at once; the held ones run in askForResults once the
    // results are shown.
    holdingAnnouncements_ = false;
}

// Held announcements keep their order of arrival.
void Route::announce(std::function<void()> announcement)
{
    if (holdingAnnouncements_)
        heldAnnouncements_.push_back(std::move(announcement));
    else
        announcement();
}

// The lock is returned even for an unknown side, held by no one but the caller.
std::shared_ptr<PlayerPauseLock> Route::pauseSide(int32_t playerId)
{
    std::lock_guard lock(mutex_);
    auto pause = std::make_shared<PlayerPauseLock>();
    if (auto owner = side(playerId))
        owner->addPauseLock(pause);
    return pause;
}

} // namespace Game
