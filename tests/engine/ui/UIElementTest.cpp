// The UI element: tree changes, deferred removal, z-order, tag look-up,
// transforms, and how input is offered, clipped, hit and claimed.
#include "UITestSupport.h"

#include "engine/ui/UIActions.h"
#include "engine/ui/UIElement.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using VQ::Vec2;
using ElementPtr = std::shared_ptr<VQ::UIElement>;

// Builds a Pane with both position and size set, which the hit and clip tests depend on.
ElementPtr pane(Vec2 position = {}, Vec2 size = {})
{
    auto p = std::make_shared<VQ::Pane>();
    p->setPosition(position);
    p->setSize(size);
    return p;
}

std::vector<std::string> tagsOf(const ElementPtr& e)
{
    std::vector<std::string> out;
    for (auto& c : e->getChildren())
        out.push_back(c->getTag());
    return out;
}

// Sets the tag and z-order through configure, the same path the builder uses for attributes.
ElementPtr tagged(const char* tag, const char* z = nullptr)
{
    auto p = std::make_shared<VQ::Pane>();
    if (z)
        p->configure(*VQTest::node("Pane", {{"TAG", tag}, {"ZORDER", z}}));
    else
        p->configure(*VQTest::node("Pane", {{"TAG", tag}}));
    return p;
}

// Default tags are "___" followed by the element's number, and the next element created gets the
// next number.
TEST(UIElement, DefaultTagsCountUp)
{
    auto a = pane();
    auto b = pane();
    EXPECT_EQ(a->getTag(), "___" + std::to_string(a->getTagNumber()));
    EXPECT_EQ(b->getTagNumber(), a->getTagNumber() + 1);
    EXPECT_NE(a->getId(), b->getId());
}

TEST(UIElement, AddChildTwiceAndMove)
{
    auto first = pane();
    auto second = pane();
    auto child = tagged("c");
    first->addChild(child);
    // Adding a child that is already there leaves a single entry.
    first->addChild(child);
    EXPECT_EQ(first->getChildren().size(), 1u);
    child->runAction(std::make_shared<VQ::Delay>(1.0));
    // Adding to another parent moves the child and keeps its running Delay.
    second->addChild(child);
    EXPECT_TRUE(first->getChildren().empty());
    EXPECT_EQ(child->getParent(), second);
    EXPECT_EQ(child->getRunningActionCount(), 1u) << "moved, not detached";
}

TEST(UIElement, RemoveDuringUpdateIsDeferredToTheEndOfThePass)
{
    auto parent = pane();
    auto child = tagged("c");
    auto other = tagged("o");
    parent->addChild(child);
    parent->addChild(other);
    bool seenDuringPass = false;
    // While the parent's pass runs, removeChild only marks the child, so it is still in
    // getChildren. When the pass ends it is removed and its parent cleared.
    parent->runAction(VQ::CallbackAction::create([&] {
        parent->removeChild(child, true);
        auto now = parent->getChildren();
        seenDuringPass = std::find(now.begin(), now.end(), child) != now.end();
    }));
    parent->updateTree(0.016);
    EXPECT_TRUE(seenDuringPass) << "only marked while the parent updates";
    EXPECT_EQ(tagsOf(parent), (std::vector<std::string>{"o"}));
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST(UIElement, ChildTakenOutDuringAPassRunsItsActionsWhenAddedAgain)
{
    auto parent = pane();
    auto child = tagged("c");
    parent->addChild(child);
    // The child removes itself from inside its own pass.
    child->runAction(VQ::CallbackAction::create([&] { parent->removeChild(child, false); }));
    parent->updateTree(0.016);
    EXPECT_TRUE(parent->getChildren().empty());
    EXPECT_FALSE(child->isRemovalPending());
    EXPECT_FALSE(child->isUpdating());

    auto other = pane();
    other->addChild(child);
    int runs = 0;
    child->runAction(VQ::CallbackAction::create([&] { ++runs; }));
    other->updateTree(0.016);
    EXPECT_EQ(runs, 1);
    // And its own removals happen at once again outside a pass.
    auto grandchild = pane();
    child->addChild(grandchild);
    child->removeChild(grandchild, true);
    EXPECT_TRUE(child->getChildren().empty());
}

TEST(UIElement, ZOrderMovesSetChildrenToTheEnd)
{
    auto parent = pane();
    parent->addChild(tagged("five_a", "5"));
    parent->addChild(tagged("plain"));
    parent->addChild(tagged("three", "3"));
    parent->addChild(tagged("five_b", "5"));
    parent->addChild(tagged("plain2"));
    parent->applyZOrder();
    EXPECT_EQ(tagsOf(parent), (std::vector<std::string>{"five_a", "plain", "plain2", "three", "five_b"}));
}

TEST(UIElement, BringToFront)
{
    auto parent = pane();
    auto a = tagged("a");
    parent->addChild(a);
    parent->addChild(tagged("b"));
    // The moved child goes to the end of the child list.
    parent->bringChildToFront(a);
    EXPECT_EQ(tagsOf(parent), (std::vector<std::string>{"b", "a"}));
}

TEST(UIElement, FindByTag)
{
    auto root = pane();
    auto deepFirst = tagged("x");
    auto holder = tagged("holder");
    holder->addChild(deepFirst);
    root->addChild(holder);
    auto shallow = tagged("x");
    root->addChild(shallow);
    root->addChild(tagged("x"));
    EXPECT_EQ(root->findChildByTag("x"), shallow);
    // Direct children are searched before deeper ones, so the second "x" child wins over the one
    // inside holder even though holder comes first. Without the required flag, an unknown or empty
    // tag gives null.
    EXPECT_EQ(root->findDescendantByTag("x", false), shallow) << "direct children before deeper ones";
    EXPECT_EQ(root->findDescendantByTag("holder", true), holder);
    EXPECT_EQ(holder->findDescendantByTag("x", true), deepFirst);
    EXPECT_EQ(root->findDescendantByTag("none", false), nullptr);
    EXPECT_EQ(root->findDescendantByTag("", false), nullptr);
    EXPECT_EQ(root->findChildByTag(""), nullptr);
    EXPECT_EQ(root->findDescendantByTag<VQ::Pane>("holder"), holder);
}

TEST(UIElementDeath, RequiredTagsStop)
{
    auto root = pane();
    root->addChild(tagged("p"));
    // With the required flag, a missing tag, an empty tag, or a tag whose element is not of the
    // asked type ends the process.
    EXPECT_DEATH(root->findDescendantByTag("none", true), "Could not find required tag: none");
    EXPECT_DEATH(root->findDescendantByTag("", true), "Invalid descendant tag. Is empty.");
    struct Other : VQ::UIElement {};
    EXPECT_DEATH(root->findDescendantByTag<Other>("p"), "Could not find required type tag: p");
}

TEST(UIElement, ConfigureReadsBaseAttributes)
{
    auto e = pane();
    // INVISIBLE, CONSUME_ALL, MODAL and NoRespondsToInput take effect by being present, whatever
    // their value, even "no" or "false".
    e->configure(*VQTest::node("Pane", {{"TAG", "t"}, {"INVISIBLE", nullptr}, {"CONSUME_ALL", "no"}, {"MODAL", ""},
                                            {"NoRespondsToInput", "false"}, {"ZORDER", "-4"}}));
    EXPECT_EQ(e->getTag(), "t");
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(e->isConsumeAll()) << "presence counts, whatever the value";
    EXPECT_TRUE(e->isModal());
    EXPECT_FALSE(e->respondsToInput());
    EXPECT_EQ(e->getZOrder(), -4);
    // A second configure resets what its node does not set: the tag becomes empty and the element
    // visible again. An empty ZORDER gives zOrderUnset.
    e->configure(*VQTest::node("Pane", {{"ZORDER", ""}}));
    EXPECT_EQ(e->getTag(), "");
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->getZOrder(), VQ::UIElement::zOrderUnset);
}

TEST(UIElement, TransformAboutThePivot)
{
    // The pivot is the centre (50, 25) of the 100 x 50 element. At scale 2 it maps to position +
    // pivot = (60, 45). The corner, (-50, -25) from the pivot, doubles to (-100, -50) and lands at
    // (-40, -5). With the pivot at (0, 0), a quarter turn takes (10, 0) to (0, 10), then the
    // translation gives (10, 30).
    auto e = pane({10, 20}, {100, 50});
    EXPECT_EQ(e->getLocalTransform(), VQ::Mat4::translation({10, 20, 0})) << "no rotation or scale: pivot unused";
    e->setScale({2, 2});
    const VQ::Vec3 centre = e->getLocalTransform().transformPoint({50, 25, 0});
    EXPECT_FLOAT_EQ(centre.x, 60);
    EXPECT_FLOAT_EQ(centre.y, 45);
    const VQ::Vec3 corner = e->getLocalTransform().transformPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(corner.x, 10 - 50);
    EXPECT_FLOAT_EQ(corner.y, 20 - 25);
    e->setScale({1, 1});
    e->setPivot({0, 0}, false);
    e->setRotation(1.5707964f);
    const VQ::Vec3 turned = e->getLocalTransform().transformPoint({10, 0, 0});
    EXPECT_NEAR(turned.x, 10, 1e-4);
    EXPECT_NEAR(turned.y, 30, 1e-4);
}

TEST(UIElement, AbsolutePositionAndEdges)
{
    auto root = pane({100, 100}, {500, 500});
    auto child = pane({10, 20}, {30, 40});
    root->addChild(child);
    // The child's absolute position adds its (10, 20) to the parent's (100, 100).
    EXPECT_EQ(child->getAbsolutePosition(), (Vec2{110, 120}));
    struct Case {
        float x, y;
        bool inside;
    };
    // The child spans 110..140 by 120..160. The left and top edges count as inside, while x 140
    // and y 160 are outside.
    for (const Case c : {Case{110, 120, true}, Case{139.9f, 159.9f, true}, Case{140, 130, false},
             Case{120, 160, false}, Case{109.9f, 130, false}}) {
        EXPECT_EQ(child->containsPoint(c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
    // describe gives the tag, then the position, then the size.
    EXPECT_EQ(child->describe(), child->getTag() + " 10, 20 30, 40");
}

// Input.

struct CountingListener : VQ::UIElement::Listener {
    int began = 0, moved = 0, ended = 0;
    void onInputBegan(VQ::UIElement&) override { ++began; }
    void onInputMoved(VQ::UIElement&) override { ++moved; }
    void onInputEnded(VQ::UIElement&) override { ++ended; }
};

// Copies the input's active owners as raw pointers, in the order the input holds them.
std::vector<VQ::InputOwner*> owners(VQ::Input& input)
{
    std::vector<VQ::InputOwner*> out;
    for (auto& o : input.getActiveOwners())
        out.push_back(o.get());
    return out;
}

TEST(UIElement, ListenedElementTakesLeftButtonInside)
{
    auto root = pane({0, 0}, {200, 200});
    auto child = pane({50, 50}, {20, 20});
    auto listener = std::make_shared<CountingListener>();
    child->setListener(listener);
    root->addChild(child);
    auto inside = VQTest::mouseAt(55, 55);
    root->handleInput(*inside);
    EXPECT_EQ(owners(*inside), (std::vector<VQ::InputOwner*>{child.get()}));
    inside->notifyBegan();
    inside->notifyMoved();
    inside->notifyEnded();
    EXPECT_EQ(listener->began, 1);
    EXPECT_EQ(listener->moved, 1);
    EXPECT_EQ(listener->ended, 1);

    // A point right of the child's 50..70, or the same point with button 2, finds no owner.
    for (auto input : {VQTest::mouseAt(75, 55), VQTest::mouseAt(55, 55, 2)}) {
        root->handleInput(*input);
        EXPECT_TRUE(owners(*input).empty());
    }
    auto key = std::make_shared<VQ::KeyInput>(0);
    root->handleInput(*key);
    EXPECT_TRUE(owners(*key).empty()) << "a listener takes only the left pointer";
}

TEST(UIElement, ConsumeAllShieldsEarlierSiblings)
{
    // The consume-all shield comes later in the child list. It takes a pointer far outside its
    // rectangle and a key as well, keeping them from the earlier sibling below it. Once hidden, it
    // no longer blocks.
    auto root = pane({0, 0}, {200, 200});
    auto below = pane({0, 0}, {200, 200});
    below->setListener(std::make_shared<CountingListener>());
    auto shield = pane({150, 150}, {10, 10});
    shield->setConsumeAll(true);
    root->addChild(below);
    root->addChild(shield);
    auto far = VQTest::mouseAt(5, 5);
    root->handleInput(*far);
    EXPECT_EQ(owners(*far), (std::vector<VQ::InputOwner*>{shield.get()})) << "even outside its rectangle";
    auto key = std::make_shared<VQ::KeyInput>(1);
    root->handleInput(*key);
    EXPECT_EQ(owners(*key), (std::vector<VQ::InputOwner*>{shield.get()}));

    shield->setVisible(false);
    auto again = VQTest::mouseAt(5, 5);
    root->handleInput(*again);
    EXPECT_EQ(owners(*again), (std::vector<VQ::InputOwner*>{below.get()})) << "an invisible shield does not block";
}

TEST(UIElement, ConsumeAllTakesInputsThatBegan)
{
    // An input that has already begun is taken by a consume-all element even at a point far
    // outside it.
    auto e = pane({0, 0}, {10, 10});
    e->setConsumeAll(true);
    auto input = VQTest::mouseAt(500, 500);
    input->notifyBegan();
    ASSERT_TRUE(input->hasBegun());
    e->handleInput(*input);
    EXPECT_EQ(owners(*input), (std::vector<VQ::InputOwner*>{e.get()}));
}

TEST(UIElement, ModalClosesTheInputToLaterOwners)
{
    // The modal child takes the input, and the root's listener gets none of it although the point
    // is inside the root too.
    auto root = pane({0, 0}, {100, 100});
    root->setListener(std::make_shared<CountingListener>());
    auto modal = pane({0, 0}, {100, 100});
    modal->setListener(std::make_shared<CountingListener>());
    modal->setModal(true);
    root->addChild(modal);
    auto input = VQTest::mouseAt(50, 50);
    root->handleInput(*input);
    EXPECT_EQ(owners(*input), (std::vector<VQ::InputOwner*>{modal.get()}));
}

TEST(UIElement, ClipTestCountsEdgesButHitTestDoesNot)
{
    // The clip spans 10..60. Inside, both the child and the clip are owners, the child first. At x
    // 60 the clip test passes its edge but neither element's hit test does. At 61 the input is not
    // offered to the children at all.
    auto clip = pane({10, 10}, {50, 50});
    clip->setClipsChildren(true);
    auto child = pane({0, 0}, {50, 50});
    auto listener = std::make_shared<CountingListener>();
    child->setListener(listener);
    clip->addChild(child);
    clip->setListener(listener);
    struct Case {
        float x, y;
        std::vector<VQ::InputOwner*> expected;
    };
    const Case cases[] = {
        {30, 30, {child.get(), clip.get()}},
        {60, 30, {}}, // the right edge: through the clip, but no hit
        {61, 30, {}}, // outside the clip: not offered
    };
    for (const Case& c : cases) {
        auto input = VQTest::mouseAt(c.x, c.y);
        clip->handleInput(*input);
        EXPECT_EQ(owners(*input), c.expected) << c.x;
    }
    // A zero-width clip draws nothing but is still offered input over it.
    clip->setSize({0, 50});
    auto onEdge = VQTest::mouseAt(10, 30);
    child->setConsumeAll(true);
    clip->handleInput(*onEdge);
    EXPECT_EQ(owners(*onEdge), (std::vector<VQ::InputOwner*>{child.get()}));
}

TEST(UIElement, EndedWithListenerCancelsOtherOwners)
{
    // Both the consume-all root and the listening child own the input. After it begins and ends,
    // the root is cancelled and the listener's element is not.
    auto root = pane({0, 0}, {100, 100});
    root->setConsumeAll(true);
    auto child = pane({0, 0}, {100, 100});
    child->setListener(std::make_shared<CountingListener>());
    root->addChild(child);
    auto input = VQTest::mouseAt(50, 50);
    root->handleInput(*input);
    ASSERT_EQ(owners(*input).size(), 2u);
    input->notifyBegan();
    input->notifyEnded();
    EXPECT_TRUE(input->isCancelled(root.get()));
    EXPECT_FALSE(input->isCancelled(child.get()));
}

TEST(UIElement, DestructionDetachesChildren)
{
    auto child = pane();
    child->runAction(std::make_shared<VQ::Delay>(5.0));
    {
        auto parent = pane();
        parent->addChild(child);
    }
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getRunningActionCount(), 0u);
}

TEST(UIElement, NamedActionsStartClones)
{
    // An unknown name runs nothing. Each run of a named action starts a separate clone, so two
    // MoveBys of 10 add to 20 after one second.
    auto e = pane();
    e->runNamedAction("missing");
    EXPECT_EQ(e->getRunningActionCount(), 0u);
    e->setNamedAction("move", VQ::MoveBy::create({10, 0}, 1.0));
    e->runNamedAction("move");
    e->runNamedAction("move");
    e->updateTree(1.0);
    EXPECT_EQ(e->getPosition(), (Vec2{20, 0}));
}

TEST(UIElementDeath, NotHeldBySharedPointer)
{
    // addChild needs the parent to be owned by a shared pointer. On an element on the stack it
    // throws std::bad_weak_ptr.
    VQ::Pane onStack;
    auto child = pane();
    EXPECT_THROW(onStack.addChild(child), std::bad_weak_ptr);
}

} // namespace
