// Linked into every program and test of an AddressSanitizer build only.
// LeakSanitizer checks for leaks at exit, after GLFW and the GL dispatch
// library have unloaded what they loaded (Mesa's driver among them); a leak
// inside an unloaded library has no module name, so the suppressions for
// system libraries (tools/sanitizers/lsan.supp) cannot match it and the run
// fails on a leak that is not ours. Keeping every library loaded until the
// process ends lets LeakSanitizer name it. The program itself never relies on
// unloading.
#include <dlfcn.h>

extern "C" int dlclose(void*)
{
    return 0;
}
