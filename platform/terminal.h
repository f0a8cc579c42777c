// The terminal the programs write to: its width, and standard output made
// to pass bytes unchanged.
#pragma once

namespace varnol::platform {

// The columns of the terminal (a console on Windows) that standard error
// shows, or 0 when it is not one or its width is not known.
int standardErrorColumns();

// Standard output from now on passes every byte as it is (no line-end
// translation): for data written there rather than text.
void useBinaryStandardOutput();

}  // namespace varnol::platform
