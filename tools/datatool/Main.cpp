// vq_datatool: compiles the readable sources of the route files, and turns
// any .fb file into text and back.
//
//   vq_datatool layouts <source> <out.fb>     route layouts from text grids
//   vq_datatool routes  <source> <out.fb>     story routes from keyed text
//   vq_datatool dump    <in.fb> [out.txt]     any .fb file as text
//   vq_datatool undump  <in.txt> <out.fb>     such text back into bytes
#include "engine/core/Files.h"
#include "tools/datatool/FileBlockText.h"
#include "tools/datatool/SourceCompilers.h"
#include "tools/datatool/TextLexer.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWhole(const std::string& path, const void* data, std::size_t size) {
    VQ::SafeFileWriter writer(path);
    writer.write(data, size);
    if (!writer.close())
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const VQ::FileBlockFile& file) {
    const auto bytes = DataTool::fileBlockBytes(file);
    writeWhole(path, bytes.data(), bytes.size());
}

int usage() {
    std::fputs("usage: vq_datatool layouts|routes <source> <out.fb>\n"
               "       vq_datatool dump <in.fb> [out.txt]\n"
               "       vq_datatool undump <in.txt> <out.fb>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::string input = argv[2];
    try {
        if ((command == "layouts" || command == "routes") && argc == 4) {
            const std::string text = readWhole(input);
            writeFile(argv[3], command == "layouts" ? DataTool::compileRouteLayouts(text, input)
                                                    : DataTool::compileStoryRoutes(text, input));
        } else if (command == "dump" && (argc == 3 || argc == 4)) {
            const std::string bytes = readWhole(input);
            const auto file = DataTool::fileBlockFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            const std::string text = DataTool::dumpFileBlock(file);
            if (argc == 4)
                writeWhole(argv[3], text.data(), text.size());
            else
                std::fwrite(text.data(), 1, text.size(), stdout);
        } else if (command == "undump" && argc == 4) {
            writeFile(argv[3], DataTool::parseFileBlockText(readWhole(input), input));
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vq_datatool: %s\n", error.what());
        return 1;
    }
    return 0;
}
