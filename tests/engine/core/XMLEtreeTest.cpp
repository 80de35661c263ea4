// The XML reader against Python's xml.etree on well-formed files: a set of
// written files and many generated ones are read by both, and the element
// names, attributes and the text of leaf elements must agree.
#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The same two-lowercase-digit form as Python's h(), which calls .hex() on the UTF-8 bytes.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Strips the same four characters Python's strip(' \t\n\r') removes, so "blank" means the same on
// both sides.
bool hasNonBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\n\r") != std::string::npos;
}

// The same canonical form the Python side prints: "E name", "A key=value"
// (keys in byte order), "T text" for a leaf with text other than white
// space, "/" at the end of each element; all strings in hexadecimal.
void dumpTree(const VQ::XMLNode& node, std::string& out)
{
    // The Python side sorts keys by their UTF-8 bytes, so the lines match only if node.attributes
    // yields its keys in byte order.
    out += "E " + hex(node.name) + "\n";
    for (const auto& [key, value] : node.attributes)
        out += "A " + hex(key) + "=" + hex(value) + "\n";
    // Text is compared on leaves only. The reader keeps the last run of text in an element, while
    // etree's text is the run before the first child, so mixed content would differ.
    if (node.children.empty()) {
        // Element text keeps its references; decode them to compare.
        std::string text = node.text;
        // A failed decode leaves the text out. etree's text already has its references decoded.
        if (VQ::XMLFile::decodeEntities(text) && hasNonBlank(text))
            out += "T " + hex(text) + "\n";
    }
    for (const auto& child : node.children)
        dumpTree(*child, out);
    out += "/\n";
}

// For each path the script prints an "F path" line, then one line per entry. join plus the final
// newline ends every line with '\n', as dumpTree does. ET.parse raises on a file it cannot read,
// which ends the script with a failing status.
const char* pythonDumper = R"PY(
import sys
import xml.etree.ElementTree as ET

def h(s):
    return s.encode('utf-8').hex()

def dump(e, out):
    out.append('E ' + h(e.tag))
    for k in sorted(e.attrib, key=lambda k: k.encode('utf-8')):
        out.append('A ' + h(k) + '=' + h(e.attrib[k]))
    if len(e) == 0 and e.text is not None and e.text.strip(' \t\n\r') != '':
        out.append('T ' + h(e.text))
    for c in e:
        dump(c, out)
    out.append('/')

for path in sys.argv[1:]:
    out = []
    dump(ET.parse(path).getroot(), out)
    sys.stdout.write('F ' + path + '\n' + '\n'.join(out) + '\n')
)PY";

// Files written by hand: the forms the game's data files use, and the XML
// features the reader supports beyond them.
const std::vector<std::string>& writtenFiles()
{
    // The second file uses CR LF, single quotes, blanks around '=' and a '>' inside a quoted
    // value. The third opens with a byte-order mark and holds numeric references and every
    // empty-element form. The last has text both before and after a child.
    static const std::vector<std::string> files = {
        "<strings>\n"
        "  <Language Id=\"enCA\" Language=\"en\" Region=\"CA\" Name=\"English\" EnglishName=\"English\"/>\n"
        "  <Language Id=\"frFR\" Language=\"fr\" Region=\"FR\" Name=\"Fran\xC3\xA7" "ais\" EnglishName=\"French\"/>\n"
        "  <String Id=\"UI_CONFIRM_EXIT\" enCA=\"Really quit?\" frFR=\"Vraiment quitter ?\"/>\n"
        "  <String Id=\"LEVEL\" enCA=\"%0% of %1%\" frFR=\"%0% sur %1%\"/>\n"
        "  <!-- a comment with <markup> inside -->\n"
        "  <String Id=\"QUOTES\" enCA=\"&quot;Go&quot; &amp; &apos;run&apos; &lt;now&gt;\"/>\n"
        "</strings>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tiles>\r\n\t<tile id='road' cost = \"2\"\r\n"
        "\t      group=\"Road\" sound=\"a>b\"/>\r\n\t<tile id=\"grass\">Soft &amp; green</tile>\r\n</tiles>\r\n",
        "\xEF\xBB\xBF<root a=\"&#65;&#x42;&#x1F600;&#233;\" b=\"&#9;&#10;&#13;\"><leaf>caf\xC3\xA9 &#x263A;</leaf>"
        "<x\n/><y   /><z></z><!----><w v=\"'\"/></root>",
        "<a><b><c><d><e><f>deep</f></e></d></c></b></a>",
        "<!-- before --><root><mixed>one<inner/>two</mixed></root><!-- after -->",
    };
    return files;
}

// A generator of well-formed documents over what the reader supports.
class DocumentMaker {
public:
    // A fixed seed gives the same document on every run; the test uses seeds 1 to 300.
    explicit DocumentMaker(unsigned seed) : random(seed) {}

    std::string make()
    {
        std::string doc;
        if (chance(4))
            doc += "\xEF\xBB\xBF";
        if (chance(3))
            doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (chance(3))
            doc += comment() + "\n";
        element(doc, 0);
        if (chance(3))
            doc += "\n" + comment();
        doc += "\n";
        // One time in three, every '\n' gets a '\r' in front of it, inside text and comments too.
        // XML line-end handling turns each pair back into '\n', and the reader drops carriage
        // returns, so both sides still agree.
        if (chance(3)) {
            std::string crlf;
            for (char c : doc) {
                if (c == '\n')
                    crlf += '\r';
                crlf += c;
            }
            doc.swap(crlf);
        }
        return doc;
    }

private:
    // A number in 0..n-1; n must be positive.
    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    // True one time in oneIn: chance(4) holds about a quarter of the time.
    bool chance(int oneIn) { return below(oneIn) == 0; }

    std::string pick(const std::vector<std::string>& options) { return options[static_cast<std::size_t>(below(static_cast<int>(options.size())))]; }

    // The first character is a letter or '_', and the rest may add digits, '.' and '-', as XML
    // names allow. below(8) adds 0 to 7 characters, giving 1 to 8 ASCII characters. One name in
    // ten gets a non-ASCII ending.
    std::string name()
    {
        static const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const std::string rest = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789.-";
        std::string n(1, first[static_cast<std::size_t>(below(static_cast<int>(first.size())))]);
        int length = below(8);
        for (int i = 0; i < length; ++i)
            n += rest[static_cast<std::size_t>(below(static_cast<int>(rest.size())))];
        if (chance(10))
            n += pick({"\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xCE\xB1"});
        return n;
    }

    // Between attributes allowNone is false, since each attribute needs a blank before it.
    // Otherwise the run starts empty half the time. Up to two more pieces follow.
    std::string blanks(bool allowNone)
    {
        std::string b = allowNone && chance(2) ? "" : " ";
        int extra = below(3);
        for (int i = 0; i < extra; ++i)
            b += pick({" ", "\t", "\n", "  "});
        return b;
    }

    std::string reference()
    {
        // The list skips 0xD800..0xDFFF and holds the edges of each UTF-8 length. Tab, line feed
        // and carriage return appear only as references, which both readers turn into the
        // character itself.
        static const uint32_t codePoints[] = {0x41, 0x6A, 0x9, 0xA, 0xD, 0x20, 0x3C, 0x26, 0xE9, 0x7FF, 0x800,
            0x263A, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF};
        uint32_t c = codePoints[below(sizeof(codePoints) / sizeof(codePoints[0]))];
        char buffer[32];
        if (chance(2))
            std::snprintf(buffer, sizeof(buffer), "&#%u;", c);
        else
            std::snprintf(buffer, sizeof(buffer), "&#x%X;", c);
        std::string r = buffer;
        if (r[2] == 'x' || r[2] == 'X')
            r[2] = 'x';
        // The numeric reference is one of six equal choices, beside the five named ones.
        return pick({r, "&lt;", "&gt;", "&amp;", "&quot;", "&apos;"});
    }

    // Attribute values hold no literal tabs or line breaks: Python turns
    // those into blanks, the reader keeps them as written.
    std::string value(char quote)
    {
        // '<' and '&' come only through references, since neither may stand raw in a value. The
        // quote not used as the delimiter may appear as it is.
        std::string v;
        int length = below(12);
        for (int i = 0; i < length; ++i) {
            int kind = below(10);
            if (kind < 5)
                v += static_cast<char>('a' + below(26));
            else if (kind == 5)
                v += reference();
            else if (kind == 6)
                v += pick({" ", ">", "/", "=", "%0%", ",", "(1,2)"});
            else if (kind == 7)
                v += quote == '"' ? "'" : "\"";
            else if (kind == 8)
                v += pick({"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"});
            else
                v += static_cast<char>('0' + below(10));
        }
        return v;
    }

    // Never empty (1 to 15 pieces), and no raw '<' or '&'.
    std::string text()
    {
        std::string t;
        int length = 1 + below(15);
        for (int i = 0; i < length; ++i) {
            int kind = below(8);
            if (kind < 4)
                t += static_cast<char>('a' + below(26));
            else if (kind == 4)
                t += reference();
            else if (kind == 5)
                t += pick({" ", "\n", "\t", ">", "'", "\"", "]"});
            else if (kind == 6)
                t += pick({"\xC3\xA9", "\xE6\x97\xA5"});
            else
                t += static_cast<char>('0' + below(10));
        }
        return t;
    }

    // "-x" puts a letter after each dash, and a space comes before the closing "-->", so no "--"
    // ever appears inside the comment.
    std::string comment()
    {
        std::string c = "<!--";
        int length = below(20);
        for (int i = 0; i < length; ++i)
            c += pick({"a", " ", ">", "<b/>", "-x", "&", "\n"});
        return c + " -->";
    }

    void element(std::string& doc, int depth)
    {
        std::string n = name();
        doc += "<" + n;
        // Repeated keys are skipped, since XML forbids an attribute twice and Python would reject
        // the file.
        std::map<std::string, bool> used;
        int attributes = below(5);
        for (int i = 0; i < attributes; ++i) {
            std::string key = name();
            if (used[key])
                continue;
            used[key] = true;
            char quote = chance(3) ? '\'' : '"';
            doc += blanks(false) + key + (chance(4) ? blanks(true) : "") + "=" + (chance(4) ? blanks(true) : "")
                + quote + value(quote) + quote;
        }
        // Depth stops at 4, so there are at most five levels. A childless element is self-closing
        // half the time.
        int children = depth >= 4 ? 0 : below(5);
        if (children == 0 && chance(2)) {
            doc += blanks(true) + "/>";
            return;
        }
        doc += blanks(true) + ">";
        if (children == 0) {
            if (chance(2))
                doc += text();
        } else {
            // Each child is preceded by text or by a line break indented two spaces per level,
            // sometimes followed by a comment. The parent's own indent ends the run.
            std::string indent = "\n" + std::string(static_cast<std::size_t>(depth + 1) * 2, ' ');
            for (int i = 0; i < children; ++i) {
                doc += chance(4) ? text() : indent;
                if (chance(6))
                    doc += comment();
                element(doc, depth + 1);
            }
            doc += chance(4) ? text() : "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ');
        }
        doc += "</" + n + (chance(5) ? blanks(true) : "") + ">";
    }

    std::mt19937 random;
};

TEST(XMLEtree, WellFormedFilesReadAsPythonReadsThem)
{
    // A folder per process, cleared first, so leftovers from an earlier run cannot mix in.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vq_xml_etree_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    std::vector<std::string> documents = writtenFiles();
    for (unsigned seed = 1; seed <= 300; ++seed)
        documents.push_back(DocumentMaker(seed).make());

    std::vector<std::string> paths;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        std::string path = (folder / ("doc" + std::to_string(i) + ".xml")).string();
        // Binary, so the bytes, CR LF included, reach the file unchanged.
        std::ofstream(path, std::ios::binary) << documents[i];
        paths.push_back(path);
    }
    std::string script = (folder / "dump.py").string();
    std::ofstream(script) << pythonDumper;

    // One Python process reads all 305 files. The paths are single-quoted for the shell.
    std::string command = "python3 '" + script + "'";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> expected;
    std::string current;
    char line[65536];
    // A header line switches which file the following lines belong to; substr drops "F " and the
    // newline. A line longer than the buffer arrives in pieces that join back under the same key.
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string l(line);
        if (l.rfind("F ", 0) == 0) {
            current = l.substr(2, l.size() - 3);
            continue;
        }
        expected[current] += l;
    }
    int status = pclose(pipe);
    // No output together with a failing status means python3 could not run at all.
    if (expected.empty() && status != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "python3 not available";
    }
    // Output with a failing status means Python rejected a file, so the generator made something
    // that is not well-formed.
    ASSERT_EQ(status, 0) << "Python could not read every file";
    ASSERT_EQ(expected.size(), paths.size());

    for (std::size_t i = 0; i < paths.size(); ++i) {
        VQ::FSReader reader(paths[i], true);
        ASSERT_TRUE(reader.isOpen());
        // A null root here means the reader rejected a document that Python read.
        std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);
        ASSERT_TRUE(root) << documents[i];
        std::string got;
        dumpTree(*root, got);
        EXPECT_EQ(got, expected[paths[i]]) << "document " << i << ":\n" << documents[i];
    }
    std::filesystem::remove_all(folder);
}

} // namespace
