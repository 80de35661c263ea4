// Turns the window's pointer and key events into input records, keeps the
// records of inputs that last (pressed buttons and keys, the hovering cursor)
// and delivers every change: update the record, offer it to the game, notify
// its owners, carry out the cancellations made meanwhile. Only bound keys
// become inputs. Main thread only, from the window callbacks.
#pragma once

#include "engine/core/Input.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace VQ {

class InputManager {
public:
    // Pointer ids and event values.
    static constexpr int pointerHover = -1;
    static constexpr int pointerLeft = 0;
    static constexpr int pointerMiddle = 1;
    static constexpr int pointerRight = 2;
    static constexpr int pointerPress = 0;
    static constexpr int pointerMove = 1;
    static constexpr int pointerRelease = 2;
    static constexpr int keyPress = 0;
    static constexpr int keyRelease = 1;
    static constexpr int keyRepeat = 2;

    InputManager() = default;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // x and y in pixels from the client area's top-left corner, as the window
    // reports them; records measure y from the bottom.
    void onPointerEvent(int pointerId, int state, float x, float y);
    void onKeyEvent(int keyCode, int state);
    // One scroll event at the cursor position (x, y from the top) with the
    // wheel offsets; the record is not kept.
    void onScrollEvent(float x, float y, float offsetX, float offsetY);

    // Binds a window key code to an action. Start-up only, before the window
    // exists; read without a lock afterwards.
    void bindKey(int keyCode, int action);
    // The action bound to the key, or -1.
    int boundAction(int keyCode) const;

    // The live records; each takes the mutex for its own work only.
    void addInput(const std::shared_ptr<Input>& input);
    void removeInput(const Input* input);
    std::shared_ptr<Input> findInput(int type, int id);
    std::size_t liveInputCount();

private:
    // Y measured from the bottom of the drawn view.
    static float flipY(float y);
    static void offer(Input& input);
    void deliverMove(const std::shared_ptr<MouseInput>& record, float x, float y);

    std::recursive_mutex mutex;
    std::vector<std::shared_ptr<Input>> inputs; // guarded by mutex
    std::unordered_map<int, int> keyBindings;
};

// The pointer id of a window mouse button: button 0 (left) is pointer 0,
// button 1 (right) pointer 2, button 2 (middle) pointer 1; any other button
// gives -1 (ignored).
int pointerOfMouseButton(int button);

} // namespace VQ
