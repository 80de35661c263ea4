// A game object over fake views, screens and soundscape, with the shipped
// content (from the build's assets folder) and a progress file in a fresh
// preferences folder. Headless: the test thread plays the main, draw and
// tick threads in turn.
#pragma once

#include "ShellFakes.h"

#include "game/shell/TrambeoSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Game {

class SimFixture : public ::testing::Test {
protected:
    SimFixture();
    ~SimFixture() override;

    // Makes the game; `beforeLoading` runs inside the first tick's loading,
    // before the libraries load. `content`, when given, fills the libraries
    // in place of the shipped content.
    void makeSim(std::function<void()> beforeLoading = {}, std::function<void(Libraries&)> content = {});
    // Writes a progress file in which "intro_1" has been completed once.
    void writeProgressWithIntroCompleted();
    // Initialises and ticks once (the data load); then frames until the
    // screen flow has arrived.
    void startAndArrive();
    void frames(int count, double dt = 0.1);

    std::filesystem::path preferences;
    std::string savedAssets;
    std::string savedPreferences;
    Journal journal;
    std::shared_ptr<FakeFactory> factory;
    std::shared_ptr<FakeScreenStack> screens;
    std::unique_ptr<TrambeoSim> sim;
    std::atomic<int> loads{0};
    // Every TransitionFromInitialisation and ShowConfirmation triggered.
    std::vector<bool> fromInitialisation;
    std::vector<ShowConfirmation> confirmations;
    uint64_t listenerOwner;
};

} // namespace Game
