// The engine's XML reader: turns a file into a tree of XMLNode. It covers
// elements, attributes, text, comments, the five named entities and numeric
// character references; it does not validate and never fails hard on
// malformed markup: it logs at level 3 and goes on.
// Any thread; parses of different files may run at once.
#pragma once

#include "engine/core/XMLNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace VQ {

class FileReader;

class XMLFile {
public:
    // Opens a path relative to the preferences folder, then the assets
    // folder, as openFile does (a copy there that cannot be read is not
    // passed over for the shipped file), and parses it. Empty (and logged) when the path is empty or the
    // file does not open; empty when no element closed at the top level.
    // Log lines about the file's content name the path, or the full path of
    // a copy in the preferences folder.
    static std::shared_ptr<XMLNode> load(const std::string& path);

    // Parses everything the open reader holds. Returns the last element that
    // closed at the top level; empty when none did. `source` names the file
    // in log lines (empty: none named).
    static std::shared_ptr<XMLNode> parse(FileReader& reader, const std::string& source = {});

    // Decodes entity references in place: the five named entities and
    // numeric references (&#65; &#x41;) to UTF-8. An unknown name, or a
    // number that is no character (0, a surrogate, above 0x10FFFF, or not a
    // number), is logged (the reference alone) and left as written. A '&'
    // without a ';' after it is logged (the text's start) and the result is
    // false.
    static bool decodeEntities(std::string& text);
    // The same, from `text` into `out` (replaced); on failure `out` holds
    // nothing useful. `source` names the file in log lines (empty: none).
    // Logged text is cut short and shown with logExcerpt.
    static bool decodeEntitiesInto(std::string_view text, std::string& out, std::string_view source = {});
};

} // namespace VQ
