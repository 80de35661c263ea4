// Shader declarations, setters and the library, without a GL context: no
// shader here is ever built or bound, so no GL call is made.
#include "engine/graphics/GraphicsCapabilities.h"
#include "engine/graphics/ShaderLibrary.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using VQ::Shader;
using VQ::UniformRole;
namespace UT = VQ::UniformType;

// Capabilities stub: a test flips the depth field to change what hasDepthTexture reports. The max
// texture size is never read by these tests.
class FakeCaps : public VQ::GraphicsCapabilities {
public:
    bool depth = false;
    bool hasDepthTexture() const override { return depth; }
    int32_t getMaxTextureSize() const override { return 0; }
};

// Each key is asked for twice, and the second get must hand back the same pointer. The uniform and
// sampler counts must match the declaration, and every declared attribute must sit at its declared
// index in the shader's table.
TEST(ShaderLibrary, EveryBuiltInKeyMakesItsProgram)
{
    VQ::Shaders library;
    std::set<std::string> keys;
    for (const VQ::BuiltInShader& b : VQ::builtInShaders()) {
        keys.insert(b.key);
        auto shader = library.get(b.key);
        ASSERT_TRUE(shader) << b.key;
        EXPECT_EQ(shader, library.get(b.key)) << "cached";
        EXPECT_EQ(shader->getVertexPath(), std::string("engine/shaders/") + b.vertexFile);
        EXPECT_EQ(shader->getUniforms().size(), b.uniforms.size());
        EXPECT_EQ(shader->getSamplers().size(), b.samplers.size());
        EXPECT_TRUE(shader->isInvalid()) << "not built until first bind";
        for (const auto& a : b.attributes) {
            ASSERT_GT(shader->getAttributes().size(), a.index);
            EXPECT_EQ(shader->getAttributes()[a.index].name, a.name);
        }
    }
    // There are fourteen distinct keys, and all of them are cached after the loop. An unknown key
    // yields an empty pointer and leaves the cache at fourteen.
    EXPECT_EQ(keys.size(), 14u);
    EXPECT_EQ(library.getAll().size(), 14u);
    EXPECT_FALSE(library.get("vq.ui.missing"));
    EXPECT_EQ(library.getAll().size(), 14u) << "unknown keys are not cached";
}

// The plain shadow key is an alias resolved on each get. With no capabilities, or without depth
// textures, it gives the no-depth program. Flipping caps.depth after setCapabilities switches it
// at the very next call.
TEST(ShaderLibrary, ShadowAliasFollowsDepthTextures)
{
    VQ::Shaders library;
    EXPECT_EQ(library.get("shadow"), library.get("shadow_no_dt")) << "no capabilities yet";
    FakeCaps caps;
    library.setCapabilities(&caps);
    EXPECT_EQ(library.get("shadow"), library.get("shadow_no_dt"));
    caps.depth = true;
    EXPECT_EQ(library.get("shadow"), library.get("shadow_dt")) << "asked at every call";
    EXPECT_NE(library.get("shadow_dt"), library.get("shadow_no_dt"));
}

// Eight threads race through every key and getAll at once. If the library made two shaders for one
// key, the pointers saved at the end would differ.
TEST(ShaderLibrary, ConcurrentGetsMakeOneShaderPerKey)
{
    VQ::Shaders library;
    std::vector<std::shared_ptr<Shader>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (const VQ::BuiltInShader& b : VQ::builtInShaders()) {
                library.get(b.key);
                library.getAll();
            }
            seen[t] = library.get("vq.ui.colour");
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto& s : seen) {
        EXPECT_EQ(s, seen[0]);
    }
    // clear drops every cached shader, so getAll is empty afterwards.
    library.clear();
    EXPECT_TRUE(library.getAll().empty());
}

// In this program's declaration the uniforms sit in the order projection, world, colour and colour
// filter, so u[0] to u[3] below follow that order. Setting by role stores the value even though no
// location exists yet.
TEST(Shader, SettersByRoleStoreValuesBeforeTheBuild)
{
    VQ::Shaders library;
    auto shader = library.get("vq.ui.font_rgb");
    shader->setColour(UniformRole::Colour, {0.1f, 0.2f, 0.3f, 0.4f});
    shader->setColour(UniformRole::ColourFilter, {1, 1, 1, 0.5f});
    VQ::Mat4 m = VQ::Mat4::translation({1, 2, 3});
    shader->setMat4(UniformRole::World, m);
    shader->setMat4(UniformRole::View, VQ::Mat4::zero()); // no view uniform: nothing
    const auto& u = shader->getUniforms();
    EXPECT_FALSE(u[0].hasValue);
    ASSERT_TRUE(u[1].hasValue);
    // The matrix is column-major: the translation (1, 2, 3) lands in value[12] to value[14].
    EXPECT_EQ(u[1].value[12], 1.0f);
    EXPECT_EQ(u[1].value[14], 3.0f);
    EXPECT_TRUE(u[2].hasValue);
    EXPECT_FLOAT_EQ(u[2].value[3], 0.4f);
    EXPECT_FLOAT_EQ(u[3].value[3], 0.5f);
    // By location: every location is still -1, so nothing is stored.
    shader->setMat4(shader->getUniformLocation("projection"), m);
    // u[0] stays unset, because a setter given location -1 drops the value.
    EXPECT_FALSE(u[0].hasValue);
    EXPECT_EQ(shader->getUniformLocation("projection"), -1);
    EXPECT_EQ(shader->getUniformLocation("nothing"), -1);
    // The program's texture sampler is on unit 0. An unknown sampler name gives -1, the same as an
    // unknown uniform.
    EXPECT_EQ(shader->getSamplerUnit("texture"), 0);
    EXPECT_EQ(shader->getSamplerUnit("nothing"), -1);
}

// A colour set on a vec3 uniform keeps red, green and blue. Alpha is dropped, so value[3] stays at
// its initial 0.
TEST(Shader, ColourOnAVec3KeepsRedGreenBlue)
{
    Shader shader("a", "b");
    shader.addUniform("tint", UT::Vec3, UniformRole::Colour);
    shader.setColour(UniformRole::Colour, {0.25f, 0.5f, 0.75f, 0.9f});
    const auto& r = shader.getUniforms()[0];
    EXPECT_EQ(r.value[0], 0.25f);
    EXPECT_EQ(r.value[2], 0.75f);
    EXPECT_EQ(r.value[3], 0.0f);
}

// One death case: the declared uniform type, a setter of a different type called through the role,
// and the regex the error output must match.
struct WrongType {
    const char* name;
    uint32_t declared;
    void (*set)(Shader&);
    const char* message;
};

// EXPECT_EXIT runs each body in a child process. The mismatched setter must end it with exit code
// 1 and a message starting with the matched text.
TEST(ShaderDeathTest, WrongValueTypeIsFatal)
{
    const WrongType cases[] = {
        {"float", UT::Vec2, [](Shader& s) { s.setFloat(UniformRole::Other, 1.0f); }, "^Invalid type for float uniform\\."},
        {"vec2", UT::Float, [](Shader& s) { s.setVec2(UniformRole::Other, {}); }, "^Invalid type for Vec2 uniform\\."},
        {"vec3", UT::Vec4, [](Shader& s) { s.setVec3(UniformRole::Other, {}); }, "^Invalid type for Vec3 uniform\\."},
        {"colour", UT::Float, [](Shader& s) { s.setColour(UniformRole::Other, {}); }, "^Invalid type for colour uniform\\."},
        {"mat4", UT::Vec4, [](Shader& s) { s.setMat4(UniformRole::Other, {}); }, "^Invalid type for Mat4 uniform\\."},
    };
    for (const WrongType& c : cases) {
        EXPECT_EXIT(
            {
                Shader s("a", "b");
                s.addUniform("u", c.declared, UniformRole::Other);
                c.set(s);
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.name;
    }
}

// Binding index 3 on an empty table grows it to four entries, and the gap gets empty names with
// one slot each. Binding a lower index afterwards fills that entry in place and does not shrink
// the table.
TEST(Shader, BindAttributeGrowsTheTable)
{
    Shader s("a", "b");
    s.bindAttribute("uv", 3);
    ASSERT_EQ(s.getAttributes().size(), 4u);
    EXPECT_EQ(s.getAttributes()[3].name, "uv");
    EXPECT_EQ(s.getAttributes()[1].name, "");
    EXPECT_EQ(s.getAttributes()[1].slots, 1u);
    s.bindAttribute("p", 0);
    EXPECT_EQ(s.getAttributes().size(), 4u);
    EXPECT_EQ(s.getAttributes()[0].name, "p");
}

// Whole numbers keep a trailing .0 so GLSL reads them as floats. Other values get at most six
// significant digits (0.333333343 becomes 0.333333), and 1e7 takes exponent form.
TEST(Shader, ConstantsAreWrittenInFrontOfTheSource)
{
    const struct {
        float value;
        const char* text;
    } values[] = {{2.0f, "2.0"}, {0.5f, "0.5"}, {-3.0f, "-3.0"}, {0.0f, "0.0"}, {1.25f, "1.25"}, {1e7f, "1e+07"},
        {0.333333343f, "0.333333"}};
    for (const auto& v : values) {
        EXPECT_EQ(Shader::formatConstantValue(v.value), v.text);
    }
    VQ::ShaderConstant f {"SCALE", VQ::ShaderConstant::Float, {2.0f}};
    VQ::ShaderConstant v {"TINT", VQ::ShaderConstant::Vector4, {1.0f, 0.5f, 0.0f, 1.0f}};
    // Each constant becomes one const declaration line, in list order, ahead of the source. An
    // empty list returns the source untouched.
    EXPECT_EQ(Shader::composeStage({f, v}, "void main() {}\n"),
        "const float SCALE = 2.0;\nconst vec4 TINT = vec4(1.0, 0.5, 0.0, 1.0);\nvoid main() {}\n");
    EXPECT_EQ(Shader::composeStage({}, "x"), "x");
}

} // namespace

namespace {

// The lines of a compiler info log are joined with " / ". Blank lines, carriage returns, line ends
// at either end and trailing spaces are dropped, and an empty log stays empty.
TEST(ShaderInfoLog, BecomesOneLineWithoutTrailingLineEnds)
{
    const struct {
        const char* log;
        const char* line;
    } cases[] = {
        {"0:3(1): warning: unused\n", "0:3(1): warning: unused"},
        {"0:3(1): warning: a\n0:4(2): warning: b\n\n", "0:3(1): warning: a / 0:4(2): warning: b"},
        {"\r\nonly after a break \r\n", "only after a break"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VQ::flattenInfoLog(c.log), c.line) << c.log;
}

} // namespace
