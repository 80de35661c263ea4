// The shipped HUD and screen layouts, read as the builder reads them: every
// node type and attribute is one the toolkit knows, every tag that a screen
// looks up is there with the right widget type (found the way the builder's
// look-up finds it), every image exists in the build's assets and decodes,
// every text key has a text, every label uses one of the game's two fonts,
// and every neighbour a layout rule names is a sibling.
#include "LayoutFiles.h"

#include "engine/core/Files.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/XMLFile.h"
#include "engine/graphics/PNGDecoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

using LayoutTest::Element;

// Node types the toolkit's builder makes itself; a type outside this set passes only when
// LayoutTest::extraTypesFor lists it for the file being checked.
const std::set<std::string> builtInTypes = {
    "Button", "Clip",     "ColourBox",  "ColourCircle", "Draggable", "Image",  "Label",
    "List",   "NineSlice", "Pane",      "Particles",    "Scrollable", "ScrollList", "ShapeWidget",
    "Slider", "Sprite",   "Table",      "Tiled",        "Toggle",
};

// Attributes accepted on an element of any type; widgetAttributes adds to these per type.
const std::set<std::string> baseAttributes = {"TAG", "INVISIBLE", "CONSUME_ALL", "MODAL", "NoRespondsToInput",
                                              "Shader", "ZORDER"};

// Attributes each widget reads besides the base ones; types not listed read
// only the base ones.
const std::map<std::string, std::set<std::string>> widgetAttributes = {
    {"Button", {"SELECTED_BG_CHILD", "UNSELECTED_BG_CHILD"}},
    {"Toggle", {"SELECTED_BG_CHILD", "UNSELECTED_BG_CHILD", "TOGGLED_BG_CHILD", "TOGGLEDDOWN_BG_CHILD"}},
    {"Image", {"FLIPX", "FLIPY", "FILE", "COLOUR"}},
    {"Label",
     {"FONT", "FONTSIZE", "COLOUR", "JUSTIFY", "WRAPX", "TEXTID", "TEXT", "STROKE", "STROKECOLOUR", "NOBASELINE",
      "LINESPACING"}},
    {"Table", {"Columns", "Rows", "CellXSize", "CellYSize"}},
    {"Clip", {"RBounds", "ABounds"}},
    {"Scrollable",
     {"CONTENT", "VERTICAL_SCROLL", "HORIZONTAL_SCROLL", "SEPARATE_BOUNDS", "ANCHOR_X_HIGH", "ANCHOR_Y_HIGH"}},
    {"NineSlice", {"FILE", "LX", "LY", "HX", "HY"}},
    {"Slider", {"Steps", "Step", "Direction", "Widget"}},
};

// Keys accepted on the layout rules attached to an element, checked apart from the element's own
// attributes, so FONT is rejected on a rule and PADX on the element itself.
const std::set<std::string> layoutKeys = {
    "TAG",   "INACTIVE", "MINX",   "MINY",   "MINRX",      "MINRY",    "Orientation", "NOX",
    "NOY",   "NOXSIZE",  "NOYSIZE", "XSIZE", "YSIZE",      "RXSIZE",   "RYSIZE",      "PADLX",
    "PADHX", "PADLY",    "PADHY",  "PADX",   "JUSTIFYX",   "ALIGNX",   "NEIGHBOURX",  "PADY",
    "JUSTIFYY", "ALIGNY", "NEIGHBOURY", "SCALE", "ROT",     "PIVOT",    "PIVOT_ABS",
};

// Every Label's FONT must be one of these two names.
const std::set<std::string> fonts = {"LibraSans", "Slapa"};

// Images the screens' code names itself, and the item icons come from
// xml/pieces.xml (checked below).
const std::vector<std::string> codeImages = {
    "images/icon_gravy.png",
    "images/icon_run.png",
    "images/checkmark.png",
    "textures/overlay_offscreen_arrow.png",
};

// Text keys the screens' code looks up.
const std::vector<std::string> codeKeys = {
    "UI_OK",           "UI_CANCEL",          "UI_CONFIRM_EXIT",     "UI_CONFIRM_RESET", "SETTINGS_SOUNDON",
    "SETTINGS_SOUNDOFF", "SCREEN_FULLSCREEN_ON", "SCREEN_FULLSCREEN_OFF", "STORY_NOSTORIES_UNLOCKED",
    "ROUTE_RETRY",     "ROUTE_REPLAY",       "ROUTE_RETURN_TO_MAP", "ROUTE_CONTINUE_STORY", "ROUTE_RESULTS_NA",
    "ROUTE_NOTHING_COLLECABLE", "RESULTS_NO_SOUVENIRS", "ROUTE_DIED", "ROUTE_TIME_UP", "ROUTE_ARRESTED",
    "LOADING_LOADING",
    "ENERGY_UNLOCK_TITLE", "ENERGY_UNLOCK",  "SHOVE_UNLOCK_TITLE",  "SHOVE_UNLOCK",     "SHOVE_POLICE_TITLE",
    "SHOVE_POLICE",    "SLIP_UNLOCK_TITLE",  "SLIP_UNLOCK",         "RUN_UNLOCK_TITLE", "RUN_UNLOCK_DESC",
};

// A tag a screen looks up: the chain of look-ups from the root (each one a
// descendant look-up from the last) and the widget type it must have ("" for
// any element). `direct` asks for a direct child of the root.
struct RequiredTag {
    // Layout file, relative to the assets folder, that the chain is looked up in.
    std::string file;
    // Tags searched in order, each from the element the previous one found.
    std::vector<std::string> chain;
    // Compared with the raw element's node name, so a game pane must be named by its own type,
    // e.g. "SettingsHUDTabPane".
    std::string type;
    // Applies to every step of the chain, not just the first; each use here has a one-tag chain.
    bool direct = false;
};

// Builds the whole list on each call. A tag several screens need is listed once per file and
// chain, so a failure names exactly one look-up; {"MapTab", "Page", "Exit"} finds an Exit
// somewhere under the Page found under MapTab.
std::vector<RequiredTag> requiredTags() {
    std::vector<RequiredTag> r;
    // An empty type accepts any element; without the last argument every step is a descendant
    // look-up.
    auto add = [&r](const std::string& f, std::vector<std::string> chain, const std::string& type, bool direct = false) {
        r.push_back({f, std::move(chain), type, direct});
    };
    // The HUD.
    const std::string hud = "xml/ui/hud.xml";
    add(hud, {"ControlsTab"}, "HUDTabPane");
    add(hud, {"SettingsTab"}, "SettingsHUDTabPane");
    add(hud, {"MapTab"}, "MapHUDTabPane");
    add(hud, {"CollectionsTab"}, "CollectionHUDTabPane");
    // Seven counter labels, each searched for anywhere under ControlsTab.
    for (const char* t : {"StepsLeft", "Steps1000", "Steps100", "Steps10", "Steps1", "Energy10", "Energy1"})
        add(hud, {"ControlsTab", t}, "Label");
    add(hud, {"ControlsTab", "Run"}, "Button");
    add(hud, {"ControlsTab", "WaitBtn"}, "Button");
    add(hud, {"JerkPane"}, "");
    add(hud, {"JerkLabel"}, "Label");
    add(hud, {"JerkPoints"}, "Label");
    // These three must be direct children of the root, not merely somewhere below it.
    add(hud, {"Floaters"}, "", true);
    add(hud, {"PlayerOverlays"}, "", true);
    add(hud, {"Tooltips"}, "", true);
    add(hud, {"Reset"}, "Button");
    // Run and WaitBtn are also looked up from the root; since a root search reaches descendants,
    // the buttons under ControlsTab satisfy both entries.
    add(hud, {"Run"}, "Button");
    add(hud, {"WaitBtn"}, "Button");
    add(hud, {"MapTab", "Page", "Exit"}, "Button");
    add(hud, {"MapTab", "Page", "Exit", "Label"}, "Label");
    // Every tab pane of the HUD and the map.
    for (const auto& [file, pane] : std::vector<std::pair<std::string, std::string>>{
             {hud, "ControlsTab"}, {hud, "SettingsTab"}, {hud, "MapTab"}, {hud, "CollectionsTab"},
             {"xml/ui/map.xml", "InfoTab"}, {"xml/ui/map.xml", "SettingsTab"},
             {"xml/ui/map.xml", "CollectionsTab"}}) {
        // Each of the seven panes needs a Page, a Tab handle and a Button inside that handle.
        add(file, {pane, "Page"}, "");
        add(file, {pane, "Tab"}, "");
        add(file, {pane, "Tab", "Button"}, "Button");
    }
    // The settings and collections panes appear in both the HUD and the map, and both copies must
    // carry the same controls.
    for (const std::string& file : {hud, std::string("xml/ui/map.xml")}) {
        for (const char* b : {"About", "Screen", "Exit"}) {
            add(file, {"SettingsTab", "Page", b}, "Button");
            add(file, {"SettingsTab", "Page", b, "Label"}, "Label");
        }
        add(file, {"SettingsTab", "Page", "Audio"}, "Toggle");
        add(file, {"SettingsTab", "Page", "Audio", "Label"}, "Label");
        add(file, {"SettingsTab", "Page", "Cheat"}, "Button");
        // CollectionList is searched from the Page, so it need not sit inside CollectionScroll for
        // this check.
        add(file, {"CollectionsTab", "Page", "CollectionScroll"}, "Scrollable");
        add(file, {"CollectionsTab", "Page", "CollectionList"}, "Table");
    }
    // The map's info tab.
    const std::string map = "xml/ui/map.xml";
    add(map, {"InfoTab"}, "InfoHUDTabPane");
    add(map, {"InfoTab", "PlayButton"}, "Button");
    add(map, {"InfoTab", "PlayButton", "Label"}, "Label");
    add(map, {"InfoTab", "Name"}, "Label");
    add(map, {"InfoTab", "CollectedView"}, "Table");
    add(map, {"InfoTab", "NothingCollected"}, "");
    // Seven score rows: the map's info tab needs Name and Best for each, the level-complete screen
    // Name, Current and Best anywhere below its root.
    for (const char* row : {"TurnsPane", "StepsPane", "GrassPane", "JayWalkPane", "ObstructPane", "ShovePane",
                            "TotalPane"}) {
        add(map, {"InfoTab", row, "Name"}, "Label");
        add(map, {"InfoTab", row, "Best"}, "Label");
        add("xml/ui/level_complete.xml", {row, "Name"}, "Label");
        add("xml/ui/level_complete.xml", {row, "Current"}, "Label");
        add("xml/ui/level_complete.xml", {row, "Best"}, "Label");
    }
    // Cells, floaters, tooltips.
    add("xml/ui/collection_cell.xml", {"Icon"}, "Image");
    add("xml/ui/collection_cell.xml", {"Name"}, "Label");
    add("xml/ui/collection_cell.xml", {"Description"}, "Label");
    add("xml/ui/message_tooltip.xml", {"Message"}, "Label");
    // Results.
    for (const std::string& file : {std::string("xml/ui/level_complete.xml"), std::string("xml/ui/level_failed.xml")}) {
        add(file, {"LeftButton"}, "Button");
        add(file, {"RightButton"}, "Button");
        add(file, {"LeftButtonLbl"}, "Label");
        add(file, {"RightButtonLbl"}, "Label");
        // Each label is required both from the root and inside its button; one label placed inside
        // the button satisfies both entries.
        add(file, {"LeftButton", "LeftButtonLbl"}, "Label");
        add(file, {"RightButton", "RightButtonLbl"}, "Label");
    }
    add("xml/ui/level_failed.xml", {"Title"}, "Label");
    add("xml/ui/level_complete.xml", {"CollectedView"}, "Table");
    add("xml/ui/level_complete.xml", {"NothingCollected"}, "Label");
    // Pop-ups.
    for (const std::string& file : {std::string("xml/ui/collected.xml"), std::string("xml/ui/ability_unlocked.xml")}) {
        add(file, {"Icon"}, "Image");
        add(file, {"Name"}, "Label");
        add(file, {"MessageBox"}, "");
        add(file, {"CentreButton"}, "Button");
        add(file, {"CentreButtonLbl"}, "Label");
    }
    add("xml/ui/ability_unlocked.xml", {"Description"}, "Label");
    // The Description and the button must both lie inside the MessageBox, which the root-level
    // entries alone would not require.
    add("xml/ui/ability_unlocked.xml", {"MessageBox", "Description"}, "Label");
    add("xml/ui/ability_unlocked.xml", {"MessageBox", "CentreButton"}, "Button");
    add("xml/ui/story_complete.xml", {"Unlocked"}, "Label");
    add("xml/ui/story_complete.xml", {"CentreButton"}, "Button");
    add("xml/ui/story_complete.xml", {"CentreButton", "Label"}, "Label");
    const std::string about = "xml/ui/about.xml";
    add(about, {"MessageBox"}, "");
    add(about, {"MessageBox", "Page"}, "");
    add(about, {"MessageBox", "Page", "Version"}, "Label");
    // Four page texts whose widget type does not matter here.
    for (const char* t : {"Title", "About", "Copyright", "FreeType"})
        add(about, {"MessageBox", "Page", t}, "");
    add(about, {"MessageBox", "Scroll"}, "Scrollable");
    add("xml/ui/screen.xml", {"FullScreen"}, "Toggle");
    add("xml/ui/screen.xml", {"FullScreen", "Label"}, "Label");
    add("xml/ui/screen.xml", {"MessageBox"}, "");
    // The shell's three screens.
    add("xml/ui/loading.xml", {"Generating"}, "Label");
    add("xml/ui/message.xml", {"Message"}, "Label");
    add("xml/ui/message.xml", {"MessageBox"}, "");
    add("xml/ui/confirm.xml", {"Message"}, "Label");
    add("xml/ui/confirm.xml", {"MessageBox"}, "");
    // Both buttons of the confirmation need a Label inside.
    for (const char* b : {"RightButton", "LeftButton"}) {
        add("xml/ui/confirm.xml", {b}, "Button");
        add("xml/ui/confirm.xml", {b, "Label"}, "Label");
    }
    return r;
}

// Renders a record for the trace, e.g. "xml/ui/hud.xml: MapTab Page Exit"; type and direct are
// left out.
std::string describe(const RequiredTag& t) {
    std::string s = t.file + ":";
    for (const auto& c : t.chain)
        s += " " + c;
    return s;
}

// Its static state is filled once before the first test and shared by all of them: the known text
// keys and each shipped layout's tree and read problems, keyed by path.
class LayoutContent : public testing::Test {
protected:
    // Repoints the assets folder at the test assets and the preferences folder at a new empty
    // temporary one, saving both so TearDownTestSuite can restore them.
    static void SetUpTestSuite() {
        savedAssets = VQ::assetsFolder;
        savedPrefs = VQ::preferencesFolder;
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        // An empty preferences folder, so only the assets are read.
        prefsFolder = std::filesystem::temp_directory_path() /
                      ("vq_layout_test_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(prefsFolder);
        VQ::preferencesFolder = prefsFolder.string();

        VQ::LocalisationLibrary localisation;
        localisation.load("xml/strings.xml");
        localisation.setLanguage("enCA");
        auto strings = VQ::XMLFile::load("xml/strings.xml");
        // Without the strings file the setup stops here, before any layout is read.
        ASSERT_TRUE(strings);
        // An Id counts as known only when its enCA text is non-empty, so an entry with no text in
        // that language is reported as missing by the label test.
        for (const auto& text : strings->getChildren("String")) {
            const std::string id = text->getStringAttribute("Id");
            if (!localisation.getString(id).empty())
                keys.insert(id);
        }
        for (const auto& path : LayoutTest::shippedLayouts()) {
            std::vector<std::string> problems;
            auto tree = LayoutTest::readLayout(path, problems);
            loadProblems[path] = problems;
            // A layout that failed to read is stored as a null pointer, which the first test then
            // reports.
            trees[path] = std::shared_ptr<Element>(std::move(tree));
        }
    }
    // Trees are released first, then both folders restored; the error_code overload keeps a failed
    // removal from throwing.
    static void TearDownTestSuite() {
        trees.clear();
        VQ::assetsFolder = savedAssets;
        VQ::preferencesFolder = savedPrefs;
        std::error_code ignored;
        std::filesystem::remove_all(prefsFolder, ignored);
    }

    // Only a regular file counts, so a directory at the path fails.
    static bool assetExists(const std::string& path) {
        return std::filesystem::is_regular_file(std::filesystem::path(VQ_TEST_ASSETS_DIR) / path);
    }

    static inline std::string savedAssets;
    static inline std::string savedPrefs;
    static inline std::filesystem::path prefsFolder;
    // Text keys with a non-empty enCA text.
    static inline std::set<std::string> keys;
    // Null where the layout could not be read.
    static inline std::map<std::string, std::shared_ptr<Element>> trees;
    // Each layout's read problems, possibly none.
    static inline std::map<std::string, std::vector<std::string>> loadProblems;
};

// Reads each file as raw bytes: "<?xml" anywhere in the text fails, not only at the start, a file
// missing from the assets ends the test, and every problem recorded on reading is reported
// separately.
TEST_F(LayoutContent, EveryLayoutLoadsWithoutDeclarationAndWithOneRootElement) {
    for (const auto& path : LayoutTest::shippedLayouts()) {
        SCOPED_TRACE(path);
        std::ifstream in(std::filesystem::path(VQ_TEST_ASSETS_DIR) / path, std::ios::binary);
        ASSERT_TRUE(in) << "not in the build's assets";
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("<?xml"), std::string::npos) << "layouts carry no XML declaration";
        ASSERT_TRUE(trees[path]);
        for (const auto& p : loadProblems[path])
            ADD_FAILURE() << p;
    }
}

// Checks three things per element: its type, each attribute against the base set plus its type's
// own set, and each layout rule key against layoutKeys. A Label with FONTSIZE passes; an Image
// with FONTSIZE fails, since Image adds only FLIPX, FLIPY, FILE and COLOUR.
TEST_F(LayoutContent, EveryNodeTypeAndAttributeIsOneTheToolkitReads) {
    for (const auto& path : LayoutTest::shippedLayouts()) {
        const auto& root = trees[path];
        ASSERT_TRUE(root) << path;
        const auto extra = LayoutTest::extraTypesFor(path);
        LayoutTest::forEachElement(*root, [&](const Element& e) {
            SCOPED_TRACE(e.file + " " + e.type + " " + e.tag);
            EXPECT_TRUE(builtInTypes.count(e.type) || extra.count(e.type)) << "unknown node type";
            // A fresh copy per element, so one type's extras never carry into the next element's
            // check.
            std::set<std::string> allowed = baseAttributes;
            auto w = widgetAttributes.find(e.type);
            if (w != widgetAttributes.end())
                allowed.insert(w->second.begin(), w->second.end());
            for (const auto& [name, value] : e.node->attributes)
                EXPECT_TRUE(allowed.count(name)) << "attribute " << name << " is read by no one";
            for (const auto& rule : e.layouts)
                for (const auto& [name, value] : rule->attributes)
                    EXPECT_TRUE(layoutKeys.count(name)) << "layout key " << name << " is not a rule key";
        });
    }
}

// Walks each chain from the root; a missing tag ends the whole test, so entries after it in
// requiredTags are not checked in that run.
TEST_F(LayoutContent, EveryTagAScreenLooksUpIsThereWithItsType) {
    for (const auto& t : requiredTags()) {
        SCOPED_TRACE(describe(t));
        const auto& root = trees[t.file];
        ASSERT_TRUE(root);
        const Element* at = root.get();
        for (const auto& tag : t.chain) {
            at = t.direct ? LayoutTest::findChild(*at, tag) : LayoutTest::findDescendant(*at, tag);
            ASSERT_TRUE(at) << "missing tag " << tag;
        }
        // An empty type accepts whatever element the chain found.
        if (!t.type.empty()) {
            EXPECT_EQ(at->type, t.type);
        }
    }
}

// Checks every Label's font, text key, justification and size, then checks the keys the screens'
// code names against the same known set.
TEST_F(LayoutContent, LabelsUseTheGameFontsAndKnownTextKeys) {
    for (const auto& path : LayoutTest::shippedLayouts()) {
        LayoutTest::forEachElement(*trees[path], [&](const Element& e) {
            if (e.type != "Label")
                return;
            SCOPED_TRACE(e.file + " " + e.tag);
            EXPECT_TRUE(fonts.count(e.node->getStringAttribute("FONT"))) << "font " << e.node->getStringAttribute("FONT");
            const std::string id = e.node->getStringAttribute("TEXTID");
            if (!id.empty()) {
                EXPECT_TRUE(keys.count(id)) << "text key " << id << " has no text in xml/strings.xml";
            }
            const std::string justify = e.node->getStringAttribute("JUSTIFY");
            if (!justify.empty()) {
                EXPECT_TRUE(justify == "Start" || justify == "Centre" || justify == "End") << justify;
            }
            // An absent FONTSIZE reads as 8 and passes; only an explicit zero or negative size
            // fails.
            EXPECT_GT(e.node->getIntAttribute("FONTSIZE", 8), 0);
        });
    }
    for (const auto& key : codeKeys)
        EXPECT_TRUE(keys.count(key)) << "the screens look up " << key;
}

// The results screen lists souvenirs (collectable items) only, and its texts
// about what was collected say so.
TEST_F(LayoutContent, TheResultsSpeakOfSouvenirs) {
    // Loads its own enCA library instead of using the static keys, because it needs the texts
    // themselves.
    VQ::LocalisationLibrary localisation;
    localisation.load("xml/strings.xml");
    localisation.setLanguage("enCA");
    // One fixed key plus the TEXTIDs of two labels on the level-complete screen, three texts in
    // all.
    std::vector<std::string> ids = {"ROUTE_NOTHING_COLLECABLE"};
    for (const char* tag : {"CollectedCaption", "NothingCollected"}) {
        const Element* label = LayoutTest::findDescendant(*trees["xml/ui/level_complete.xml"], tag);
        ASSERT_TRUE(label) << tag;
        ids.push_back(label->node->getStringAttribute("TEXTID"));
    }
    for (const std::string& id : ids) {
        std::string text = localisation.getString(id);
        // The cast to unsigned char keeps std::tolower defined for bytes above 127; lowering first
        // lets "Souvenirs" match "souvenir".
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(text.find("souvenir"), std::string::npos) << id << ": \"" << text << "\"";
    }
}

// Every picture a layout or the screens' code names exists in the build's
// assets and decodes as an image of a sensible size.
TEST_F(LayoutContent, EveryImageExistsAndDecodes) {
    // A set, so an image named by several layouts or items is decoded once.
    std::set<std::string> images(codeImages.begin(), codeImages.end());
    for (const auto& path : LayoutTest::shippedLayouts()) {
        LayoutTest::forEachElement(*trees[path], [&](const Element& e) {
            // An Image may omit FILE; a NineSlice or Tiled element without one fails.
            if (e.type == "Image" || e.type == "NineSlice" || e.type == "Tiled") {
                const std::string file = e.node->getStringAttribute("FILE");
                if (!file.empty()) {
                    images.insert(file);
                } else {
                    EXPECT_EQ(e.type, "Image") << e.file << " " << e.tag << ": needs FILE";
                }
            }
        });
    }
    auto pieces = VQ::XMLFile::load("xml/pieces.xml");
    ASSERT_TRUE(pieces);
    int itemIcons = 0;
    // Each Item in xml/pieces.xml adds its Icon; a missing Icon is reported by the item's Id.
    for (const auto& item : pieces->getChildren("Item")) {
        const std::string icon = item->getStringAttribute("Icon");
        EXPECT_FALSE(icon.empty()) << item->getStringAttribute("Id");
        images.insert(icon);
        ++itemIcons;
    }
    // Fails when the pieces file has no Item entries, which would otherwise check no icons.
    EXPECT_GT(itemIcons, 0);
    for (const auto& image : images) {
        SCOPED_TRACE(image);
        // A missing image ends the test.
        ASSERT_TRUE(assetExists(image)) << "not in the build's assets";
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0, type = 0, channels = 0;
        ASSERT_TRUE(VQ::decodePNG(image, pixels, w, h, type, channels));
        // Width must lie from 1 to 256, height at most 256, and the decoded image must have four
        // channels.
        EXPECT_GE(w, 1u);
        EXPECT_LE(w, 256u);
        EXPECT_LE(h, 256u);
        EXPECT_EQ(channels, 4u) << "interface images carry alpha";
    }
}

// The pictures that are drawn at their own size have the sizes the layouts
// plan for (the floater and icons sit beside 48-unit icons and in 64-unit
// tab handles).
TEST_F(LayoutContent, PicturesHaveTheirPlannedSizes) {
    // Expected width and height of each picture, in pixels.
    const std::vector<std::tuple<std::string, uint32_t, uint32_t>> sizes = {
        {"images/icon_gravy.png", 32, 32},        {"images/icon_run.png", 64, 64},
        {"images/checkmark.png", 24, 24},         {"textures/overlay_offscreen_arrow.png", 32, 32},
        {"textures/items/city_pass.png", 48, 48}, {"images/ui/tab_amber.png", 64, 56},
    };
    for (const auto& [path, ew, eh] : sizes) {
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0, type = 0, channels = 0;
        ASSERT_TRUE(VQ::decodePNG(path, pixels, w, h, type, channels)) << path;
        EXPECT_EQ(w, ew) << path;
        EXPECT_EQ(h, eh) << path;
    }
}

// The off-screen arrow points along +x (the overlay turns it by its angle
// from the screen centre): its right half carries the tip, so more of its
// opaque pixels stand right of centre on the middle row than at the top row.
TEST_F(LayoutContent, OffscreenArrowPointsRight) {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0, type = 0, channels = 0;
    ASSERT_TRUE(VQ::decodePNG("textures/overlay_offscreen_arrow.png", px, w, h, type, channels));
    // The alpha index below assumes four bytes per pixel, so any other channel count stops the
    // test here.
    ASSERT_EQ(channels, 4u);
    // Pixels are four bytes each, row by row, with alpha last: for w = 32 the pixel (28, 16) has
    // its alpha at (16 × 32 + 28) × 4 + 3 = 2163.
    auto alpha = [&](uint32_t x, uint32_t y) { return px[(y * w + x) * 4 + 3]; };
    // Three single pixels are sampled: four in from the right on the middle row must be mostly
    // opaque, while four in from the right on row 2 and the left edge of the middle row must be
    // mostly transparent.
    EXPECT_GT(alpha(w - 4, h / 2), 128) << "the tip is at the right edge";
    EXPECT_LT(alpha(w - 4, 2), 32) << "nothing at the right edge's top";
    EXPECT_LT(alpha(0, h / 2), 32) << "the tail does not reach the left edge";
}

// A neighbour that names no sibling only logs at run time and leaves the
// element misplaced; two siblings naming each other stop the program.
TEST_F(LayoutContent, LayoutNeighboursAreSiblingsWithoutCycles) {
    // For each parent, records which siblings each child names in NEIGHBOURX or NEIGHBOURY, then
    // places the children in passes and counts how many remain unplaced.
    for (const auto& path : LayoutTest::shippedLayouts()) {
        LayoutTest::forEachElement(*trees[path], [&](const Element& parent) {
            std::map<std::string, std::set<std::string>> deps;
            for (const auto& c : parent.children) {
                for (const auto& rule : c.layouts) {
                    for (const char* key : {"NEIGHBOURX", "NEIGHBOURY"}) {
                        const std::string n = rule->getStringAttribute(key);
                        if (n.empty())
                            continue;
                        EXPECT_TRUE(LayoutTest::findChild(parent, n))
                            << c.file << " " << c.tag << ": neighbour " << n << " is no sibling";
                        // A child naming itself also depends on itself, so it is never placed and
                        // is reported as a cycle too.
                        EXPECT_NE(n, c.tag) << c.file << " " << c.tag << " names itself";
                        deps[c.tag].insert(n);
                    }
                }
            }
            // Resolve the order as the solver does; what is left is a cycle.
            std::set<std::string> placed;
            bool progress = true;
            // Each pass places every child whose sibling dependencies are already placed; names
            // that are no sibling are ignored here since they were reported above. The loop stops
            // after a pass that places nothing. With A naming B and B naming nothing, the first
            // pass places B and the second A; with A and B naming each other, neither is ever
            // placed.
            while (progress) {
                progress = false;
                for (const auto& c : parent.children) {
                    if (placed.count(c.tag))
                        continue;
                    bool ready = true;
                    for (const auto& d : deps[c.tag])
                        if (LayoutTest::findChild(parent, d) && !placed.count(d))
                            ready = false;
                    if (ready) {
                        placed.insert(c.tag);
                        progress = true;
                    }
                }
            }
            // Children are counted by distinct tag, so siblings sharing a tag count once on both
            // sides.
            EXPECT_EQ(placed.size(), std::set<std::string>([&] {
                          std::set<std::string> all;
                          for (const auto& c : parent.children)
                              all.insert(c.tag);
                          return all;
                      }())
                          .size())
                << parent.file << " " << parent.tag << ": neighbours form a cycle";
        });
    }
}

// Buttons' background tags, scroll panes' content and tables' cell sizes name
// what is there.
TEST_F(LayoutContent, WidgetReferencesResolve) {
    // Checks, per element, the names its widget resolves: the background children of buttons and
    // toggles, a scroll pane's CONTENT, and a table's cell sizes and counts.
    for (const auto& path : LayoutTest::shippedLayouts()) {
        LayoutTest::forEachElement(*trees[path], [&](const Element& e) {
            SCOPED_TRACE(e.file + " " + e.type + " " + e.tag);
            if (e.type == "Button" || e.type == "Toggle") {
                for (const char* key : {"SELECTED_BG_CHILD", "UNSELECTED_BG_CHILD", "TOGGLED_BG_CHILD",
                                        "TOGGLEDDOWN_BG_CHILD"}) {
                    const std::string t = e.node->getStringAttribute(key);
                    if (!t.empty()) {
                        // The named background must lie under the button itself, not elsewhere in
                        // the layout.
                        EXPECT_TRUE(LayoutTest::findDescendant(e, t)) << key << " " << t;
                    }
                }
            }
            if (e.type == "Scrollable") {
                const std::string content = e.node->getStringAttribute("CONTENT");
                EXPECT_FALSE(content.empty());
                EXPECT_TRUE(LayoutTest::findDescendant(e, content)) << content;
            }
            if (e.type == "Table") {
                // Cell sizes read as 0 when absent, so a table without them fails; Columns and
                // Rows may be absent or 0.
                EXPECT_GT(e.node->getFloatAttribute("CellXSize", 0), 0.0f);
                EXPECT_GT(e.node->getFloatAttribute("CellYSize", 0), 0.0f);
                EXPECT_GE(e.node->getIntAttribute("Columns", 0), 0);
                EXPECT_GE(e.node->getIntAttribute("Rows", 0), 0);
            }
        });
    }
}

// The outer node's first element is the root; the floaters' files configure
// the floater itself, so their root is the floater's own widget type.
TEST_F(LayoutContent, FloaterFilesConfigureTheirOwnWidget) {
    // The root's type is the type of the outer node's first element; the jerk floater's Label must
    // also have no children.
    EXPECT_EQ(trees["xml/ui/jerk_floater.xml"]->type, "Label");
    EXPECT_EQ(trees["xml/ui/icon_floater.xml"]->type, "Image");
    EXPECT_TRUE(trees["xml/ui/jerk_floater.xml"]->children.empty());
}

} // namespace
