// The particle emitter: spawn positions against the standard generator with
// the widget's seed, the spawn timeline, record reuse, scaling over a life,
// the shape, and broken layouts.
#include "UITestSupport.h"

#include "engine/ui/Particles.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using VQ::Vec2;

class ParticlesTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::registerUINodeTypes(); }
    std::shared_ptr<VQ::ParticlesWidget> emitter(const std::string& attributes, Vec2 size = {100, 50})
    {
        auto root = VQ::loadUIFromXML(VQTest::writeLayout(
            name() + std::to_string(n++) + ".xml", "<l><Particles " + attributes + "/></l>"));
        auto p = std::dynamic_pointer_cast<VQ::ParticlesWidget>(root);
        EXPECT_TRUE(p);
        p->setSize(size);
        return p;
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    int n = 0;
};

TEST_F(ParticlesTest, SpawnPositionsFollowTheSeededGenerator)
{
    auto p = emitter("SDeltaMin=\"0\" SCount=\"3\"");
    for (int frame = 0; frame < 4; ++frame)
        p->updateTree(0.1);
    // The oracle: the standard engine with the same seed, two draws per
    // particle (x then y); equal minimum and maximum take no draw.
    std::mt19937 engine(5489);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const std::vector<VQ::ParticlesWidget::Particle> particles = p->getParticles();
    ASSERT_EQ(particles.size(), 12u) << "lives of 1 s: no record is free yet";
    for (std::size_t i = 0; i < particles.size(); ++i) {
        SCOPED_TRACE(i);
        const float x = u(engine) * 100.0f;
        const float y = u(engine) * 50.0f;
        EXPECT_EQ(particles[i].x, x);
        EXPECT_EQ(particles[i].y, y);
    }
    auto twin = emitter("SDeltaMin=\"0\" SCount=\"3\"");
    for (int frame = 0; frame < 4; ++frame)
        twin->updateTree(0.1);
    const auto again = twin->getParticles();
    ASSERT_EQ(again.size(), particles.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].x, particles[i].x) << "every widget starts from the same seed";
}

TEST_F(ParticlesTest, DefaultsSpawnOnePerSecondAndReuseRecords)
{
    auto p = emitter("");
    struct Step {
        double dt;
        std::size_t live, records;
    };
    // A spawn comes before the frame's ageing, so at the one-second mark the
    // first particle still lives and a second record is made; from then on
    // the two records take turns.
    const Step steps[] = {{0.0, 1, 1}, {0.25, 1, 1}, {0.25, 1, 1}, {0.25, 1, 1}, {0.25, 1, 2}, {0.5, 1, 2},
        {0.5, 1, 2}};
    for (const Step& s : steps) {
        p->updateTree(s.dt);
        EXPECT_EQ(p->getLiveCount(), s.live);
        EXPECT_EQ(p->getParticles().size(), s.records);
        const VQ::ParticlesWidget::Particle particle = p->getParticles().front();
        EXPECT_EQ(particle.scale, 1.0f);
        EXPECT_EQ(particle.velocityX, 0.0f);
    }
}

TEST_F(ParticlesTest, LivesScalesAndMotion)
{
    auto p = emitter("SpawnDisabled=\"\"");
    p->updateTree(1.0);
    EXPECT_TRUE(p->getParticles().empty());

    auto halves = emitter("StartScaleMin=\"1\" EndScaleMin=\"0\" Velocity=\"10,-4\"");
    halves->updateTree(0.0);
    const float x0 = halves->getParticles().front().x;
    halves->updateTree(0.5);
    const auto particle = halves->getParticles().front();
    EXPECT_FLOAT_EQ(particle.scale, 0.5f);
    EXPECT_FLOAT_EQ(particle.x, x0 + 5.0f);

    // Whole seconds: 0.5 reads as 0, so lives run from 0 to 2 seconds.
    auto lives = emitter("LifeSpanMin=\"0.5\" LifeSpanMax=\"2\" SDeltaMin=\"0\" SCount=\"20\"");
    lives->updateTree(0.0);
    float shortest = 10.0f, longest = 0.0f;
    for (const auto& q : lives->getParticles()) {
        shortest = std::min(shortest, static_cast<float>(q.lifeSpan));
        longest = std::max(longest, static_cast<float>(q.lifeSpan));
    }
    EXPECT_GE(shortest, 0.0f);
    EXPECT_LT(shortest, 0.5f);
    EXPECT_LE(longest, 2.0f);
    EXPECT_GT(longest, 1.0f);
}

TEST_F(ParticlesTest, TheShapeIsAFanAroundTheCentre)
{
    auto p = emitter("ShapeSides=\"6\" ShapeRadius=\"4\"");
    const std::vector<float> v = p->buildShapeVertices();
    ASSERT_EQ(v.size(), 8u * 3u);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 4.0f);
    EXPECT_NEAR(v[3 * 2], 2.0f, 1e-5f);
    EXPECT_NEAR(v[3 * 2 + 1], 3.4641f, 1e-4f);
    EXPECT_FLOAT_EQ(v[3 * 7], 4.0f) << "the closing vertex";
}

TEST_F(ParticlesTest, BrokenLayoutsAreFatal)
{
    struct Case {
        const char* attributes;
        const char* message;
    };
    const Case cases[] = {
        {"ShapeSides=\"2\"", "ParticlesWidget: Invalid number of sides."},
        {"TAG=\"p\" ShapeSides=\"65535\"", "ParticlesWidget p: 65535 sides do not fit 16-bit indices"},
        {"ShapeRadius=\"0\"", "ParticlesWidget: Invalid radius."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_DEATH(emitter(c.attributes), c.message);
    }
    auto most = emitter("ShapeSides=\"65534\"");
    EXPECT_EQ(most->buildShapeVertices().size(), 65536u * 3u);
}

} // namespace
