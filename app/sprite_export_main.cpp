// varnol_sprites: varnol built with Mesa's off-screen GL instead of the
// window system's, the program that varnol hands -X to (app/sprite_export.h).
// It runs the whole varnol command line, so it can also be started directly.
#include "app/commands.h"

// In a leak-checking build, Mesa's allocations that are left out of the
// report (media/offscreen_gl_osmesa.cpp) are not listed on standard error
// either: the program reports on standard output only.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

using namespace varnol;

int main(int argc, char* argv[]) { return runVarnol(argc, argv); }
