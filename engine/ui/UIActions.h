// The UI actions: move to a point or by an offset, scale, show or hide,
// wait, call a function, and sequences and repetitions of these. Each is
// started on one element and advanced by that element's update pass (draw
// thread, under the element's mutex); update returns the time it used so a
// sequence passes the rest of the frame on to its next step.
#pragma once

#include "engine/core/Maths.h"
#include "engine/ui/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VQ {

class Visibility : public UIAction {
public:
    explicit Visibility(bool visible);
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    bool visible;
    bool done = false;
};

class MoveTo : public UIAction {
public:
    static std::shared_ptr<MoveTo> create(Vec2 end, double duration);
    MoveTo(Vec2 end, double duration);
    void start(std::weak_ptr<UIElement> newTarget) override;
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

    // 0 x only, 1 y only, 2 both (the factory's choice).
    void setAxisMode(std::int32_t mode) { axisMode = mode; }

private:
    double elapsed = 0.0;
    double duration;
    Vec2 startPoint;
    Vec2 end;
    Vec2 current;
    std::int32_t axisMode = 2;
};

class MoveBy : public UIAction {
public:
    static std::shared_ptr<MoveBy> create(Vec2 delta, double duration);
    MoveBy(Vec2 delta, double duration);
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    double elapsed = 0.0;
    double duration;
    Vec2 moved;
    Vec2 delta;
};

class ScaleTo : public UIAction {
public:
    static std::shared_ptr<ScaleTo> create(float endScale, double duration);
    ScaleTo(float endScale, double duration);
    void start(std::weak_ptr<UIElement> newTarget) override;
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    double elapsed = 0.0;
    double duration;
    float startScale = 1.0f;
    float end;
    float current = 1.0f;
};

class Delay : public UIAction {
public:
    explicit Delay(double duration);
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    double remaining;
    double duration;
};

class CallbackAction : public UIAction {
public:
    // Running an empty function throws std::bad_function_call.
    static std::shared_ptr<CallbackAction> create(std::function<void()> function);
    explicit CallbackAction(std::function<void()> function);
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    bool done = false;
    std::function<void()> function;
};

class Sequence : public UIAction {
public:
    static std::shared_ptr<Sequence> create();
    // Appends a step; ignored once the sequence has started.
    void add(std::shared_ptr<UIAction> action);
    void start(std::weak_ptr<UIElement> newTarget) override;
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    std::vector<std::shared_ptr<UIAction>> pending;
    std::vector<std::shared_ptr<UIAction>> done;
};

class Repeat : public UIAction {
public:
    // An empty action is fatal. A count below 1 runs the child once.
    static std::shared_ptr<Repeat> create(std::shared_ptr<UIAction> action, std::int32_t count);
    Repeat(std::shared_ptr<UIAction> action, std::int32_t count);
    void start(std::weak_ptr<UIElement> newTarget) override;
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<UIAction> clone() override;

private:
    std::shared_ptr<UIAction> child;
    std::int32_t runs = 0;
    std::int32_t count;
};

} // namespace VQ
