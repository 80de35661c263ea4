// The XML reader against pugixml on the same in-memory documents: a strings
// file, a data file of nested records with text, and a UI layout. Both
// sides copy the bytes and build a full tree. Run with
// --benchmark_counters_tabular=true; BM_Ratio gives the ratio of the two.
#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <string>

namespace {

std::string stringsDocument()
{
    std::string text = "<strings>\n"
                       "  <Language Id=\"enCA\" Language=\"en\" Region=\"CA\" Name=\"English\" EnglishName=\"English\"/>\n"
                       "  <Language Id=\"frFR\" Language=\"fr\" Region=\"FR\" Name=\"Fran&#231;ais\" EnglishName=\"French\"/>\n";
    for (int i = 0; i < 2000; ++i) {
        text += "  <String Id=\"TEXT_" + std::to_string(i) + "\" enCA=\"Step %0% of %1% &amp; more text here\" "
                "frFR=\"&#201;tape %0% sur %1% et encore du texte\"/>\n";
    }
    return text + "</strings>\n";
}

std::string dataDocument()
{
    std::string text = "<pieces>\n";
    for (int i = 0; i < 400; ++i) {
        text += "  <piece id=\"walker_" + std::to_string(i) + "\" type=\"Walker\" steps=\"3\" energy=\"2.5\">\n";
        text += "    <!-- states of the piece -->\n";
        for (int s = 0; s < 4; ++s) {
            text += "    <state id=\"s" + std::to_string(s) + "\" exits=\"move:s1:time:s2\" colour=\"(255,128,0)\">";
            text += "Walks &lt;slowly&gt; along the lane</state>\n";
        }
        text += "    <interaction other=\"Car\" kind=\"Hit\"/>\n  </piece>\n";
    }
    return text + "</pieces>\n";
}

std::string layoutDocument()
{
    std::string text = "<UI>\n";
    for (int i = 0; i < 300; ++i) {
        text += "  <Panel NAME=\"panel" + std::to_string(i) + "\" POS=\"(10,20)\" SIZE=\"(200,100)\">\n";
        text += "    <Label NAME=\"title\" TEXTID=\"UI_TITLE\" FONT=\"Slapa\" JUSTIFY=\"Centre\" COLOUR=\"(1,1,1,0.5)\"/>\n";
        text += "    <Button NAME=\"ok\" ROTATION=\"(0,0,1),90\" RECT=\"(0,0,10,20)\">\n"
                "      <Image SRC=\"ui/button.png\"/>\n    </Button>\n  </Panel>\n";
    }
    return text + "</UI>\n";
}

const std::string& document(int which)
{
    static const std::string documents[] = {stringsDocument(), dataDocument(), layoutDocument()};
    return documents[which];
}

void BM_VQ(benchmark::State& state)
{
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VQ::MemoryReader reader(text.data(), text.size());
        std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_pugixml(benchmark::State& state)
{
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result.status);
        benchmark::DoNotOptimize(doc.first_child().internal_object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Both readers in turn on each iteration, so that load on the machine falls
// on both alike; the counter "ratio" is the reader's time over pugixml's.
void BM_Ratio(benchmark::State& state)
{
    const std::string& text = document(static_cast<int>(state.range(0)));
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            VQ::MemoryReader reader(text.data(), text.size());
            std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);
            benchmark::DoNotOptimize(root.get());
        }
        auto t1 = std::chrono::steady_clock::now();
        {
            pugi::xml_document doc;
            pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
            benchmark::DoNotOptimize(result.status);
        }
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

// The tree of the strings file built directly, without reading any text:
// what the node representation itself costs (shared nodes, attribute maps).
void BM_TreeOfStringsOnly(benchmark::State& state)
{
    for (auto _ : state) {
        auto root = std::make_shared<VQ::XMLNode>();
        root->name = "strings";
        for (int i = 0; i < 2000; ++i) {
            auto node = std::make_shared<VQ::XMLNode>();
            node->name = "String";
            node->attributes["Id"] = "TEXT_" + std::to_string(i);
            node->attributes["enCA"] = "Step %0% of %1% & more text here";
            node->attributes["frFR"] = "\xC3\x89tape %0% sur %1% et encore du texte";
            root->children.push_back(std::move(node));
        }
        benchmark::DoNotOptimize(root.get());
    }
}
BENCHMARK(BM_TreeOfStringsOnly)->Unit(benchmark::kMicrosecond);

// 0: strings file, 1: data records with text, 2: UI layout.
BENCHMARK(BM_VQ)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pugixml)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratio)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
