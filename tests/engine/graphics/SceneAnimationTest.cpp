// Scene animations stepped by hand on nodes outside any scene: the timing of
// leaves, sequences, repeats and tweens, and their fatal misuses.
#include "engine/graphics/Scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace VQ::Scene;
using VQ::Vec3;

// A bare node with no parent, no payload and an empty box; only the animations under test change
// it.
Node makeNode()
{
    return Node(nullptr, nullptr, {}, {});
}

TEST(SceneAnimation, SequenceHandsTheRestOfAStepOn)
{
    Node node = makeNode();
    Sequence seq;
    seq.add(new MoveTo({10, 0, 0}, 1.0));
    seq.add(new Delay(0.5));
    seq.start(&node);
    // update returns the time it consumed. All 0.8 s go to the 1 s move, which covers 8 of its 10
    // units.
    EXPECT_DOUBLE_EQ(seq.update(0.8), 0.8);
    EXPECT_NEAR(node.position.x, 8.0f, 1e-5f);
    // 0.2 s completes the move and the other 0.2 s passes to the delay, so the whole 0.4 s is
    // consumed.
    EXPECT_NEAR(seq.update(0.4), 0.4, 1e-12);
    EXPECT_EQ(node.position.x, 10.0f);
    EXPECT_FALSE(seq.isFinished()) << "0.2 s of the delay used";
    // The last 0.3 s of the 0.5 s delay finishes the sequence.
    EXPECT_NEAR(seq.update(0.3), 0.3, 1e-12);
    EXPECT_TRUE(seq.isFinished());
    // A finished sequence consumes nothing, and a negative step is reported as zero.
    EXPECT_EQ(seq.update(0.0), 0.0);
    EXPECT_EQ(seq.update(-1.0), 0.0);
}

TEST(SceneAnimation, InstantLeavesActAtOnce)
{
    Node node = makeNode();
    node.hidden = true;
    Sequence seq;
    seq.add(new Visible(true));
    seq.add(new MoveTo({4, 0, 0}, 1.0));
    seq.start(&node);
    // The visibility leaf acts during this step, but the move does not.
    seq.update(0.5);
    EXPECT_FALSE(node.hidden);
    EXPECT_EQ(node.position.x, 0.0f) << "the move starts receiving time next step";
    seq.update(0.5);
    // The move's first 0.5 s of 1 s covers half of its 4 units.
    EXPECT_NEAR(node.position.x, 2.0f, 1e-5f);

    Node other = makeNode();
    // A zero-duration move jumps to its target on its first update, consumes no time and marks the
    // node dirty.
    MoveTo instant({1, 2, 3}, 0.0);
    instant.start(&other);
    EXPECT_EQ(instant.update(0.25), 0.0);
    EXPECT_EQ(other.position, (Vec3 {1, 2, 3}));
    EXPECT_TRUE(instant.isFinished());
    EXPECT_TRUE(other.dirty);
}

TEST(SceneAnimation, RepeatRunsCountPlusOneTimes)
{
    Node node = makeNode();
    Tween* tween = Tween::create();
    tween->addTranslation(1.0, {1, 0, 0});
    // The repeat takes the tween; a count of 2 gives three passes of 1 s each.
    std::unique_ptr<Repeat> repeat(Repeat::create(tween, 2));
    repeat->start(&node);
    // 2.5 s is two full passes plus half of the third, which restarts from x = 0.
    EXPECT_NEAR(repeat->update(2.5), 2.5, 1e-12);
    EXPECT_NEAR(node.position.x, 0.5f, 1e-5f) << "half of the third pass";
    EXPECT_FALSE(repeat->isFinished());
    repeat->update(0.5);
    EXPECT_TRUE(repeat->isFinished());
    EXPECT_EQ(node.position.x, 1.0f);
}

TEST(SceneAnimation, TweenKeys)
{
    Node node = makeNode();
    std::unique_ptr<Tween> tween(Tween::create());
    // The keys are added out of time order. The expected positions show they play in time order
    // from the start position 0: x = 1 at 1 s, then x = 3 at 2 s.
    tween->addTranslation(2.0, {3, 0, 0});
    tween->addTranslation(1.0, {1, 0, 0});
    tween->start(&node);
    const struct {
        double step;
        float x;
    } steps[] = {{0.5, 0.5f}, {1.0, 2.0f}, {0.5, 3.0f}, {1.0, 3.0f}};
    for (const auto& s : steps) {
        tween->update(s.step);
        EXPECT_NEAR(node.position.x, s.x, 1e-5f);
    }
    EXPECT_TRUE(tween->isFinished());

    Node other = makeNode();
    std::unique_ptr<Tween> again(Tween::create());
    again->addTranslation(2.0, {3, 0, 0});
    again->addTranslation(1.0, {1, 0, 0});
    again->start(&other);
    // Of a 3 s step, the tween consumes only its 2 s length, the time of its last key.
    EXPECT_DOUBLE_EQ(again->update(3.0), 2.0) << "duration 2.0";
    EXPECT_FALSE(again->isInstant());
}

TEST(SceneAnimation, VisibilityKeysStep)
{
    Node node = makeNode();
    Node child = makeNode();
    node.children.push_back(&child);
    std::unique_ptr<Tween> tween(Tween::create());
    // Visibility keys switch at their time with no blending: the node is visible from 0 s until
    // the key at 1 s hides it.
    tween->addVisible(0.0, true);
    tween->addVisible(1.0, false);
    tween->start(&node);
    tween->update(0.999);
    EXPECT_FALSE(node.hidden);
    tween->update(0.001);
    EXPECT_TRUE(node.hidden);
    // Hiding reaches the child as well.
    EXPECT_TRUE(child.hidden);
}

TEST(SceneAnimation, RemoveInASequenceReportsOnlyOnceFinished)
{
    Node node = makeNode();
    Sequence seq;
    seq.add(new Delay(1.0));
    seq.add(new Remove());
    seq.start(&node);
    seq.update(0.5);
    // The Remove is not reached while the delay runs; the next 0.6 s ends the delay and reaches
    // it.
    EXPECT_FALSE(seq.removesTarget());
    seq.update(0.6);
    EXPECT_TRUE(seq.removesTarget());
    // A clone starts unstarted and does not carry the original's removal state.
    std::unique_ptr<Animation> copy(seq.clone());
    EXPECT_FALSE(copy->isStarted());
    EXPECT_FALSE(copy->removesTarget());
}

TEST(SceneAnimationDeathTest, Misuses)
{
    // Repeating a zero-length action is fatal: the process exits with code 1 and exactly this
    // message.
    EXPECT_EXIT(Repeat::create(new Delay(0.0), 1), ::testing::ExitedWithCode(1), "^Cannot repeat instant action\\.\n$");
    EXPECT_EXIT(
        {
            Tween* t = Tween::create();
            t->addScale(0.0, {1, 1, 1});
            Repeat::create(t, 3);
        },
        ::testing::ExitedWithCode(1), "^Cannot repeat instant action\\.\n$");
    EXPECT_EXIT(
        {
            Node node = makeNode();
            Sequence seq;
            seq.start(&node);
            seq.add(new Delay(1));
        },
        ::testing::ExitedWithCode(1), "^Attempting to add actions to a sequence that has started\\.\n$");
    // Once a tween has started, each key adder fails with its own fatal message; only the start of
    // the message is matched.
    const struct {
        void (*add)(Tween&);
        const char* message;
    } adders[] = {
        {[](Tween& t) { t.addVisible(1, true); }, "^KeyFramingAction::166 Attempting"},
        {[](Tween& t) { t.addTranslation(1, {}); }, "^KeyFramingAction::205 Attempting"},
        {[](Tween& t) { t.addRotation(1, {}); }, "^KeyFramingAction::215 Attempting"},
        {[](Tween& t) { t.addScale(1, {}); }, "^KeyFramingAction::225 Attempting"},
    };
    for (const auto& a : adders) {
        EXPECT_EXIT(
            {
                Node node = makeNode();
                Tween* t = Tween::create();
                t->start(&node);
                a.add(*t);
            },
            ::testing::ExitedWithCode(1), a.message);
    }
}

TEST(SceneAnimation, ScaleToAndRotationKeys)
{
    Node node = makeNode();
    ScaleTo scale({3, 3, 3}, 2.0);
    scale.start(&node);
    scale.update(1.0);
    EXPECT_NEAR(node.scale.x, 2.0f, 1e-6f);
    // Only the remaining 1 s of the 2 s scale is consumed, and the scale ends exactly at the
    // target.
    EXPECT_DOUBLE_EQ(scale.update(5.0), 1.0);
    EXPECT_EQ(node.scale, (Vec3 {3, 3, 3}));

    std::unique_ptr<Tween> tween(Tween::create());
    // The quaternion fields run x, y, z, w, so this is a half turn about z.
    tween->addRotation(1.0, VQ::Quaternion {0, 0, 1, 0});
    tween->start(&node);
    tween->update(0.5);
    // Halfway from identity is a quarter turn about z, whose z and w are both sin 45 degrees,
    // about 0.7071.
    EXPECT_NEAR(node.rotation.z, 0.70710678, 1e-6);
    EXPECT_NEAR(node.rotation.w, 0.70710678, 1e-6);
}

} // namespace
