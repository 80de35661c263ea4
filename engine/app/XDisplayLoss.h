// The end of the run when the X server under the window goes away. Xlib
// reports a lost connection on whichever thread noticed it; its own handler
// calls exit() there, which runs the static destructors while the other
// threads still run, and one of them then waits for ever on a thread that
// cannot end. Everything worth keeping is on disk already (progress at each
// route's end, settings on each change), so the process ends at once.
#pragma once

namespace VQ {

// Installs the X I/O error handler: one log line naming the display, then
// the process ends at once with a failure status, running no destructors.
// Main thread, before GLFW opens the display.
void installXDisplayLossHandler();

} // namespace VQ
