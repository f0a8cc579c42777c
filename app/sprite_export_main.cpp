// varnol_sprites: varnol built with Mesa's off-screen GL instead of the
// window system's, the program that varnol hands -X to (app/sprite_export.h).
// It runs the whole varnol command line, so it can also be started directly.
#include "app/commands.h"
#include "app/sprite_export.h"

int main(int argc, char* argv[]) {
    installSpriteExporter(&exportSprites);
    return runVarnol(argc, argv);
}
