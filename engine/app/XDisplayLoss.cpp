// The X I/O error handler. The only file of the program that calls Xlib.
#include "engine/app/XDisplayLoss.h"

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

#include <X11/Xlib.h>

namespace VQ {

namespace {

int onXIOError(Display* display)
{
    // The log routine takes no lock, so it cannot wait on a thread stopped
    // in the middle of a line.
    const char* name = display ? DisplayString(display) : nullptr;
    logMessage(LogProblem, "MainThread: lost the connection to the X server %s; ending now.",
        name && *name ? name : "(unknown)");
    Platform::exitImmediately();
}

} // namespace

void installXDisplayLossHandler()
{
    XSetIOErrorHandler(onXIOError);
}

} // namespace VQ
