// The lock order of an input record's two locks (owners before
// cancellations) through a drag that one owner captures: the capturing
// owner cancels the others from inside a notification, and the cancelled
// owner asks the record for its active owners from inside its cancellation.
// Records live on the main thread, so this runs on one thread; it is a
// thread test because ThreadSanitizer, which runs the thread tests in CI,
// reports an inverted lock order even when only one thread takes the locks.
#include "engine/core/Input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using VQ::Input;
using VQ::InputOwner;

class Owner : public InputOwner {
public:
    void onInputMoved(Input& input) override
    {
        ++moves;
        if (onMoved)
            onMoved(input);
    }
    void onInputCancelled(Input& input) override
    {
        ++cancellations;
        if (onCancelled)
            onCancelled(input);
    }
    int moves = 0;
    int cancellations = 0;
    std::function<void(Input&)> onMoved;
    std::function<void(Input&)> onCancelled;
};

TEST(InputRecordThreadTest, CaptureCancelsTheOthersFromInsideTheCallbacks)
{
    VQ::MouseInput drag(0, {10.0f, 10.0f});
    auto list = std::make_shared<Owner>();
    auto button = std::make_shared<Owner>();
    auto late = std::make_shared<Owner>();
    drag.addOwner(list, true);
    drag.addOwner(button, true);
    drag.addOwner(late, true);

    // The button captures the drag on its first move (its notification runs
    // under the record's owners lock).
    button->onMoved = [&](Input& input) { input.cancelOtherOwners(button.get()); };
    std::vector<std::size_t> activeSeenByList;
    list->onCancelled = [&](Input& input) { activeSeenByList.push_back(input.getActiveOwners().size()); };

    drag.setPosition(20.0f, 10.0f);
    drag.notifyMoved();
    ASSERT_EQ(button->moves, 1);
    // The list heard the move before the button captured; the late owner was
    // already marked when its turn came.
    EXPECT_EQ(list->moves, 1);
    EXPECT_EQ(late->moves, 0);
    EXPECT_TRUE(drag.isCancelled(list.get()));
    EXPECT_TRUE(drag.isCancelled(late.get()));
    EXPECT_FALSE(drag.isCancelled(button.get()));

    drag.processCancellations();
    EXPECT_EQ(list->cancellations, 1);
    EXPECT_EQ(late->cancellations, 1);
    // While the list was told, only the button was active.
    EXPECT_EQ(activeSeenByList, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(drag.isCancelled(list.get()));
    EXPECT_FALSE(drag.isCancelled(late.get()));
    const auto active = drag.getActiveOwners();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].get(), button.get());

    // A second pass has nothing left to tell.
    drag.processCancellations();
    EXPECT_EQ(list->cancellations, 1);
    EXPECT_EQ(late->cancellations, 1);

    drag.setPosition(30.0f, 10.0f);
    drag.notifyMoved();
    EXPECT_EQ(button->moves, 2);
    EXPECT_EQ(list->moves, 1);
}

} // namespace
