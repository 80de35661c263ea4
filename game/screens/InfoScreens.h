// Three more screens: a story walked to its end (shown over the city map),
// the about page and the screen settings with the full-screen switch. The
// last two close when the player releases the pointer outside their box (or
// presses Escape) and keep the screens below from the pointer meanwhile.
#pragma once

#include "engine/ui/UIController.h"
#include "game/shell/ControllerScreen.h"

#include <memory>
#include <set>
#include <string>

namespace Game {

class StoryComplete : public VQ::UIController,
                      public ClosesOnEscape,
                      public std::enable_shared_from_this<StoryComplete> {
public:
    StoryComplete(std::string storyId, std::set<std::string> unlockedStoryIds);
    ~StoryComplete() override;
    void build(VQ::Vec2 screenSize) override;
    void close();
    void closeOnEscape() override { close(); }

private:
    std::string storyId;
    std::set<std::string> unlockedStoryIds;
};

// The root of the about and screen-settings pages: a left-button release
// outside its "MessageBox" asks the screen flow to close the named screen.
class ClosingPane : public VQ::Pane {
public:
    explicit ClosingPane(std::string screenName) : closes(std::move(screenName)) {}
    void onInputEnded(VQ::Input& input) override;
    // Asks the screen flow to close the screen, as a click outside does.
    // Any thread.
    void askToClose();

private:
    std::string closes;
};

class AboutScreenPane : public ClosingPane {
public:
    AboutScreenPane() : ClosingPane("About") {}
    static std::shared_ptr<AboutScreenPane> create() { return std::make_shared<AboutScreenPane>(); }
};

class ScreenScreenPane : public ClosingPane {
public:
    ScreenScreenPane() : ClosingPane("Screen") {}
    static std::shared_ptr<ScreenScreenPane> create() { return std::make_shared<ScreenScreenPane>(); }
};

// Both pages close on Escape as on a click outside their box.
class AboutScreen : public VQ::UIController, public ClosesOnEscape {
public:
    AboutScreen();
    void build(VQ::Vec2 screenSize) override;
    void closeOnEscape() override;
};

class ScreenScreen : public VQ::UIController, public ClosesOnEscape, public std::enable_shared_from_this<ScreenScreen> {
public:
    ScreenScreen();
    void build(VQ::Vec2 screenSize) override;
    void closeOnEscape() override;
    // Shows the current mode on the toggle.
    void updateFullScreenLabel();
};

} // namespace Game
