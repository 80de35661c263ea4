// Test helpers for the XML reader: a compact text form of a node tree and a
// collector of the log lines written while a test runs.
#pragma once

#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace XMLTest {

// Bytes outside printable ASCII, and the characters the form itself uses,
// are written as \xHH; a line feed as \n.
inline std::string escape(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F || c == '\\' || c == '{' || c == '}' || c == '[' || c == ']' || c == ','
            || c == '=' || c == '"') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// name{key=value,...}"text"[child,child]; "null" for an empty pointer.
inline std::string dump(const std::shared_ptr<VQ::XMLNode>& node)
{
    if (!node)
        return "null";
    std::string out = escape(node->name);
    if (!node->attributes.empty()) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : node->attributes) {
            if (!first)
                out += ',';
            first = false;
            out += escape(key) + "=" + escape(value);
        }
        out += '}';
    }
    if (!node->text.empty())
        out += "\"" + escape(node->text) + "\"";
    if (!node->children.empty()) {
        out += '[';
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            if (i)
                out += ',';
            out += dump(node->children[i]);
        }
        out += ']';
    }
    return out;
}

// Collects the log lines written between construction and destruction.
class LogCapture {
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        VQ::setLogObserver(&observe);
    }
    ~LogCapture() { VQ::setLogObserver(nullptr); }

    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<std::string> result;
        result.swap(lines());
        return result;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void observe(int, const char* line)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(line);
    }
};

} // namespace XMLTest
