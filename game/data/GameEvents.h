// The game's event records: one plain struct per thing that happens (or is
// asked for), carried by the event channels (VQ::ThreadEventListeners<E>).
// Each is copied by value once for each queued listener set; no bases, no
// virtual operations; fields in a fixed order.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Game {

class PlayerPauseLock;

// ---- Events with fields that the rules trigger ----

// A tap selected a city tile.
struct CityTileSelected {
    std::string storyId;
    std::string routeId;
};

// Play this story route; skipCutscene true starts it without its camera intro.
struct TransitionToRoute {
    std::string storyId;
    std::string routeId;
    bool skipCutscene = false;
};

// Play a sound of the sound library for an emitter; position +infinity in all
// three components for a sound that has no place.
struct PlayWorldSound {
    std::int32_t emitterId = 0;
    std::string soundId;
    bool loop = false;
    VQ::Vec3 position;
};

// The human side's steps taken so far in the route.
struct StepsTakenChanged {
    std::int32_t stepsTaken = 0;
};

// Show a screen ("ItemCollected", "AbilityUnlocked", "About", "Screen", or the
// id a route trigger names) with its argument; pauseLock keeps the human side
// paused while it is shown (empty for screens from the settings pane).
struct TransitionInScreen {
    std::string screenName;
    std::string screenData;
    std::shared_ptr<PlayerPauseLock> pauseLock;
};

// A tooltip over a cell, with the key of its localised text.
struct TileTooltip {
    VQ::Vec3 position;
    std::string messageId;
};

// Jerk points earned: kind is a JerkKind (Blocked 0, ReRouted 1, Shoved 2,
// WalkOnGrass 3, WalkOnRoad 4); totalScore is the side's score after it.
struct JerkPointsEarned {
    std::int32_t kind = 0;
    VQ::Vec3 position;
    std::int32_t totalScore = 0;
};

// The human side's energy after a change.
struct EnergyChanged {
    std::int32_t energy = 0;
};

// The steps left this turn to the human side's active piece.
struct StepsRemainingChanged {
    std::int32_t stepsRemaining = 0;
};

// An exit cell of the human piece; cellIndex is x * (grid height) + y, or -1
// outside the grid.
struct AddOffscreenOverlay {
    VQ::Vec3 position;
    std::int32_t cellIndex = -1;
};

// Energy picked up at a cell; energy is the human side's energy after it.
struct GravyBought {
    VQ::Vec3 position;
    std::int32_t energy = 0;
};

// ---- Events without fields that the rules trigger ----

struct InventoryChanged {};
struct CityTileDeselected {};
struct TransitionOutUI {};
struct RunUnlocked {};
struct StartPlay {};
struct SkipRequested {};
struct ClearRouteTooltips {};
struct RemoveOffscreenOverlays {};
struct HumanPlayerTurnStarted {};
struct HumanPlayerTurnEnded {};

// ---- Events of the shell, the views and the screens ----

// The data libraries and the player's progress are loaded; playIntro: start
// with the introduction route.
struct TransitionFromInitialisation {
    bool playIntro = false;
};

// Ask a question: localisation keys of the question and of the two button
// labels, and what each button does (either may be empty).
struct ShowConfirmation {
    std::string messageId;
    std::string confirmLabelId;
    std::string cancelLabelId;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
};

// Remove every screen of this controller name.
struct TransitionOutScreen {
    std::string screenName;
};

// Go to the city map; skipTileFocus refreshes all city tiles instead of one
// story's.
struct TransitionToMap {
    bool skipTileFocus = false;
    std::string storyId;
    std::string routeId;
};

// A story was completed; unlockedStoryIds became available.
struct ShowStoryComplete {
    std::string storyId;
    std::set<std::string> unlockedStoryIds;
};

struct PlaySelectedCityTile {};
struct CameraMoved {};
struct CameraCutsceneFinished {};

// The jerk score after the award whose floater landed.
struct JerkPointsTotalChanged {
    std::int32_t total = 0;
};

// Show a message for a few seconds over the play; `message` is the text's
// localisation key (a failed save, for one), `arguments` fill its "%0%",
// "%1%", ... (the name a damaged file was kept under, for one).
struct ShowTemporaryMessageEvent {
    std::string message;
    std::vector<std::string> arguments;
};

// A save waits for another copy of the game to let go of the file: the
// message (a localisation key) stands over whatever shows until the wait's
// SaveWaitEnded, with no time of its own.
struct SaveWaitStarted {
    std::string message;
};

// The save's wait is over: its message goes, and no other.
struct SaveWaitEnded {};

// ---- Events that nothing triggers yet; their listener sets exist ----

struct StopWorldSound {
    std::int32_t emitterId = 0;
};

} // namespace Game
