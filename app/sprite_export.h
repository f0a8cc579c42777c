// The sprite export (-X) itself: for every SPR entry whose name contains the
// pattern, each frame as a PNG file (the pixels exactly as the decoder's RGBA
// planes give them) and, for its ACT (the same name ending in .act), every
// frame of every action composed as the character viewer draws it: the
// viewer's own renderer drawing the sprite as a body into an off-screen GL
// context, 300 x 300 pixels, read back as a red, green, blue picture (the
// window shows no alpha). Names below the output directory follow the rules
// of extraction; for an entry "...\NAME.spr":
//
//   .../NAME-000.png            its frames, numbered from 0
//   .../NAME-a00-f000.png       action 0, frame 0 of its ACT
//
// On Linux this needs a program whose GL functions are Mesa's off-screen
// library: varnol there hands -X to varnol_sprites, which runs this
// (app/sprite_export_here.cpp). On Windows the off-screen context is the
// system's GL drawing into a bitmap, and varnol.exe runs it itself.
#pragma once

#include "app/commands.h"

namespace varnol {

// Exports as the request asks (-X PATTERN, -o DIR, -f) from the open
// archives, and returns the run's status: 0 when every file was written, 1
// when anything was reported and skipped, kFatalStatus when the -o directory
// is missing.
int exportSprites(ArchiveSet& archives, const SpriteExportRequest& request);

}  // namespace varnol
