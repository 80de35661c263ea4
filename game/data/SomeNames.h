// A list of names from a file (items, routes) as a short text for a log
// line: the first few, each cut short, and how many more there are, so that
// a file of thousands of them still makes one short line. Any thread.
#pragma once

#include "engine/core/Log.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Game {

inline std::string someNames(const std::vector<std::string>& names, std::size_t shown = 3,
                             std::size_t nameLength = 24) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i)
        text += (i == 0 ? "" : ", ") + VQ::logExcerpt(names[i], nameLength);
    if (names.size() > shown)
        text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

} // namespace Game
