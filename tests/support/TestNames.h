// Names for the cases of parameterised tests: readable, the same in every
// build (never the bytes of a parameter), and valid GoogleTest names, so a
// failing case can be run again by its name.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace VQTest {

// The letters and digits of `text`, each run of anything else one
// underscore between them: "en-CA" gives "en_CA", "(1,,3)" gives "1_3".
inline std::string nameFrom(const std::string& text)
{
    std::string name;
    bool gap = false;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            if (gap && !name.empty())
                name += '_';
            name += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// The case's place in its table, then its text: for tables whose texts may
// read alike once made into names, or be empty.
inline std::string numberedName(std::size_t index, const std::string& text)
{
    const std::string rest = nameFrom(text);
    return std::to_string(index) + (rest.empty() ? "" : "_" + rest);
}

} // namespace VQTest
