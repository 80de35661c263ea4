// Shared by the fuzz targets that drive the game's readers: broken data is
// allowed to end in a fatal error (the program's answer to a damaged data
// file), which here becomes an exception so that the run goes on.
#pragma once

#include "engine/core/Log.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace VQFuzz {

struct FatalDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installs the throwing fatal handler once per process.
inline void acceptFatalErrors()
{
    static const bool installed = [] {
        VQ::setFatalHandler([](const char* line) { throw FatalDataError(line); });
        return true;
    }();
    (void)installed;
}

// Runs `body`; a fatal error on the data counts as a clean end. Any other
// escape (a crash, an unexpected exception) is a finding.
template <class Body>
bool runAcceptingFatal(Body&& body)
{
    acceptFatalErrors();
    try {
        body();
        return true;
    } catch (const FatalDataError&) {
        return false;
    }
}

} // namespace VQFuzz
