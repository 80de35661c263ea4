// The XML UI builder on the tests' own layout files: build order, includes
// and include cycles, extra node types for one load, the parse cache.
#include "UITestSupport.h"

#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UILayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using VQ::Vec2;
using ElementPtr = std::shared_ptr<VQ::UIElement>;

// Collects the children's tags in child order, which shows both build order and any z-ordering
// applied.
std::vector<std::string> tagsOf(const ElementPtr& e)
{
    std::vector<std::string> out;
    for (auto& c : e->getChildren())
        out.push_back(c->getTag());
    return out;
}

// Records its own onLoaded calls and the children it had at that moment.
struct Recorder : VQ::UIElement {
    int loaded = 0;
    std::vector<std::string> childrenWhenLoaded;
    // Counts calls and appends the current child tags on each one, so a second call would show up
    // both in loaded and as repeated tags.
    void onLoaded() override
    {
        ++loaded;
        for (auto& c : getChildren())
            childrenWhenLoaded.push_back(c->getTag());
    }
};

class UIBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test reads the UI test data and needs the built-in node types in the table before
        // it loads.
        VQTest::useUITestData();
        VQ::registerUINodeTypes();
    }
};

TEST_F(UIBuilderTest, BuildsTheFirstRootWithOrderedChildren)
{
    ElementPtr root = VQ::loadUIFromXML("screen.xml");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getTag(), "root");
    std::vector<std::string> tags = tagsOf(root);
    // Only elements become children, so the file's other nodes add nothing to this count. Children
    // with a ZORDER come last, the lower value first.
    ASSERT_EQ(tags.size(), 6u) << "Shape and Frame are not elements";
    EXPECT_EQ(tags[0], "middle");
    EXPECT_EQ(tags[1].substr(0, 3), "___") << "an untagged node gets the default tag";
    EXPECT_EQ(tags[2], "panelA");
    EXPECT_EQ(tags[3], "panel") << "an include without TAG keeps the file's tag";
    EXPECT_EQ(tags[4], "front") << "ZORDER 3 before 5, both after the unordered";
    EXPECT_EQ(tags[5], "back");
}

TEST_F(UIBuilderTest, IncludesTakeTheirTagChildrenAndRules)
{
    ElementPtr root = VQ::loadUIFromXML("screen.xml");
    ElementPtr panelA = root->findChildByTag("panelA");
    ASSERT_TRUE(panelA);
    EXPECT_EQ(tagsOf(panelA), (std::vector<std::string>{"inner", "added"}));
    EXPECT_EQ(panelA->getLayouts().size(), 1u) << "the XMLChild's rule replaced the file's";
    // At 800 x 600 panelA's rule gives 400 x 300. Its x of 200 is (800 - 400) / 2, with y 0.
    root->setSize({800, 600});
    root->layout();
    EXPECT_EQ(panelA->getSize(), (Vec2{400, 300}));
    EXPECT_EQ(panelA->getPosition(), (Vec2{200, 0}));
    EXPECT_EQ(root->findChildByTag("panel")->getSize(), (Vec2{20, 20}));
}

TEST_F(UIBuilderTest, RulesReplaceTheDefaultAndAreChosenBySpan)
{
    ElementPtr root = VQ::loadUIFromXML("screen.xml");
    // The second child is the untagged one. It carries two rules, and the one used depends on the
    // root's width: 800 gives 100 x 10, 400 gives 50 x 10.
    ElementPtr untagged = root->getChildren()[1];
    EXPECT_EQ(untagged->getLayouts().size(), 2u);
    EXPECT_EQ(root->findChildByTag("middle")->getLayouts().size(), 1u) << "no UILayout keeps the default rule";
    root->setSize({800, 600});
    root->layout();
    EXPECT_EQ(untagged->getSize(), (Vec2{100, 10}));
    root->setSize({400, 600});
    root->layout();
    EXPECT_EQ(untagged->getSize(), (Vec2{50, 10}));
}

TEST_F(UIBuilderTest, SamePathTwiceGivesTwoTrees)
{
    // Each load builds new elements, even when the parse of the file is reused.
    ElementPtr a = VQ::loadUIFromXML("panel.xml");
    ElementPtr b = VQ::loadUIFromXML("panel.xml");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a->findChildByTag("inner"), b->findChildByTag("inner"));
}

TEST_F(UIBuilderTest, GivenRootIsEmptiedAndReused)
{
    // The builder detaches the given root's old children, gives it the file's tag and children,
    // and returns that same root.
    auto root = std::make_shared<VQ::Pane>();
    auto old = std::make_shared<VQ::Pane>();
    root->addChild(old);
    ElementPtr result = VQ::loadUIFromXML("panel.xml", root);
    EXPECT_EQ(result, root);
    EXPECT_EQ(root->getTag(), "panel");
    EXPECT_EQ(tagsOf(root), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(old->getParent(), nullptr);
}

TEST_F(UIBuilderTest, EmptyOuterNodeGivesNothing)
{
    EXPECT_EQ(VQ::loadUIFromXML("empty.xml"), nullptr);
}

TEST_F(UIBuilderTest, ExtraTypesLastOneLoad)
{
    int made = 0;
    // The Special factory counts its calls. The extra Pane entry does not replace the built-in
    // Pane. After the load, Special is gone from the type table.
    VQ::UINodeTypes extra{{"Special", [&] { ++made; return ElementPtr(std::make_shared<Recorder>()); }},
        {"Pane", [] { return ElementPtr(std::make_shared<Recorder>()); }}};
    ElementPtr root = VQ::loadUIFromXML("custom.xml", nullptr, extra);
    ASSERT_TRUE(root);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(std::dynamic_pointer_cast<Recorder>(root), nullptr) << "the built-in Pane wins";
    EXPECT_NE(std::dynamic_pointer_cast<Recorder>(root->findChildByTag("special")), nullptr);
    EXPECT_FALSE(VQ::hasUINodeType("Special"));
}

TEST_F(UIBuilderTest, FailedLoadLeavesNoExtraTypesAndNoLock)
{
    // The factory's exception comes out of loadUIFromXML. The extra type is removed all the same.
    VQ::UINodeTypes extra{{"Special", []() -> ElementPtr { throw std::runtime_error("factory failed"); }}};
    EXPECT_THROW(VQ::loadUIFromXML("custom.xml", nullptr, extra), std::runtime_error);
    EXPECT_FALSE(VQ::hasUINodeType("Special"));
    // Another thread can still load: the table's lock was released.
    ElementPtr other;
    // join makes the load finish before other is checked.
    std::thread loader([&] { other = VQ::loadUIFromXML("panel.xml"); });
    loader.join();
    EXPECT_TRUE(other);
}

TEST_F(UIBuilderTest, ChildrenAreCompleteBeforeTheParentLoads)
{
    VQ::UINodeTypes extra{{"Special", [] { return ElementPtr(std::make_shared<Recorder>()); }}};
    // The node tree is built in memory with z9 before z1 in source order. The recorder saw z1, z9
    // when it loaded, so its children were z-ordered before onLoaded ran.
    auto outer = VQTest::node("layout");
    auto special = VQTest::node("Special", {{"TAG", "s"}});
    special->children.push_back(VQTest::node("Pane", {{"TAG", "z9"}, {"ZORDER", "9"}}));
    special->children.push_back(VQTest::node("Pane", {{"TAG", "z1"}, {"ZORDER", "1"}}));
    outer->children.push_back(special);
    VQ::registerUINodeType("Special", extra["Special"]);
    ElementPtr root = VQ::buildUINodeTree(*outer, nullptr);
    auto recorder = std::dynamic_pointer_cast<Recorder>(root);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->loaded, 1);
    EXPECT_EQ(recorder->childrenWhenLoaded, (std::vector<std::string>{"z1", "z9"})) << "z-ordered before onLoaded";
}

TEST_F(UIBuilderTest, ParsedFilesAreCached)
{
    // The second write changes the file on disk after the first load, but the second load still
    // yields the first tag.
    const std::string path = VQTest::writeLayout("cached.xml", "<l><Pane TAG=\"one\"/></l>");
    EXPECT_EQ(VQ::loadUIFromXML(path)->getTag(), "one");
    VQTest::writeLayout("cached.xml", "<l><Pane TAG=\"two\"/></l>");
    EXPECT_EQ(VQ::loadUIFromXML(path)->getTag(), "one") << "read from disk once per run";
}

TEST_F(UIBuilderTest, IncludeWithoutElementIsSkipped)
{
    // The included file's outer node has no element, so the include adds no child.
    VQTest::writeLayout("holder.xml", "<l><Pane TAG=\"h\"><XMLChild FILE=\"nothing.xml\"/></Pane></l>");
    VQTest::writeLayout("nothing.xml", "<l/>");
    ElementPtr root = VQ::loadUIFromXML("holder.xml");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->getChildren().empty());
}

using UIBuilderDeathTest = UIBuilderTest;

TEST_F(UIBuilderDeathTest, IncludeCycleStopsNamingTheFiles)
{
    // The cycle message lists the include chain in order, ending at the file that repeats.
    EXPECT_DEATH(VQ::loadUIFromXML("loop_a.xml"),
        "loadUIFromXML: XMLChild include cycle: loop_a.xml -> loop_b.xml -> loop_a.xml");
}

// The files of a cycle are named as the layouts wrote them, so they are
// quoted as other file content is: escaped and cut short.
TEST_F(UIBuilderDeathTest, IncludeCycleQuotesTheFileNamesEscapedAndShort)
{
    // The file name holds a control byte and 70 'n's, and the file includes itself. Pointing
    // preferencesFolder at this folder is what lets the load of the bare name find the file.
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_BINARY_DIR) / "ui-cycle-names";
    std::filesystem::create_directories(folder);
    const std::string name = "cycle_\x1B[2J" + std::string(70, 'n') + ".xml";
    std::ofstream(folder / name) << "<layout><Pane TAG=\"a\"><XMLChild FILE=\"cycle_&#x1B;[2J" << std::string(70, 'n')
                                 << ".xml\"/></Pane></layout>";
    VQ::preferencesFolder = folder.string();
    // EXPECT_DEATH takes a regular expression, so the backslash, '[' and the dots are escaped
    // here. The name appears twice because the file includes itself.
    const std::string shown = "cycle_\\\\x1B\\[2J" + std::string(VQ::LogExcerptLength - 13, 'n') + "\\.\\.\\.";
    EXPECT_DEATH(VQ::loadUIFromXML(name), "loadUIFromXML: XMLChild include cycle: " + shown + " -> " + shown + "\n");
}

TEST_F(UIBuilderDeathTest, UnknownNodeAndMissingFileStop)
{
    // An unknown node type and a missing file both end the process with these messages.
    EXPECT_DEATH(VQ::loadUIFromXML("unknown.xml"), "Unknown XML UI node type: Gizmo");
    EXPECT_DEATH(VQ::loadUIFromXML("no_such_file.xml"), "XML file no_such_file.xml has no root.");
}

} // namespace

namespace {

TEST(UINodeTypes, EngineRegistersTheBuiltInTypesAtConstruction)
{
    // Getting the engine instance constructs it, and after that the six built-in types are in the
    // table. UILayout and XMLChild are not registered as node types.
    VQ::Engine::instance();
    for (const char* name : {"Button", "Image", "Label", "Pane", "Sprite", "Toggle"})
        EXPECT_TRUE(VQ::hasUINodeType(name)) << name;
    EXPECT_FALSE(VQ::hasUINodeType("UILayout"));
    EXPECT_FALSE(VQ::hasUINodeType("XMLChild"));
}

} // namespace
