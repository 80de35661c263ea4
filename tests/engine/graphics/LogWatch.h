// Collects the log lines written while a test runs (shared test helper).
#pragma once

#include "engine/core/Log.h"

#include <string>
#include <vector>

namespace VQTest {

class LogWatch {
public:
    LogWatch();
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // Lines logged at level 3 since construction or the last clear().
    std::vector<std::string> problems() const;
    void clear();
};

} // namespace VQTest
