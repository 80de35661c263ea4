// The program's entry point.
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

int main()
{
    VQ::logMessage(VQ::LogInfo, "Trambeo %s: the engine's runtime is not built yet.", VQ::getProductVersion().c_str());
    return 0;
}
