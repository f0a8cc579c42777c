// The changes quillet makes to the layers of a decoded ACT file, and its
// whole run from command line to rewritten file.
#pragma once

#include "sprites/act_animation.h"
#include "quillet/tune_options.h"

namespace varnol {

// Multiplies every layer's x position and x scale by xMultiplier and its y
// position and y scale by yMultiplier; positions are truncated toward zero.
// Checks every position first: when one would leave the int32 range (or is
// not a number) nothing is changed and false is returned.
bool applyMagnification(ActAnimation& animation, const TuneOptions& options);

// Sets the colour bytes of every layer for which the options hold a value of
// 0 or more. Layers of version 0x101 have no colour and stay as they are.
void applyColour(ActAnimation& animation, const TuneOptions& options);

// The program: parse, check, read, decode, change, write. Messages go to
// standard output; returns the exit status (0, or -1 on any failure).
int runQuillet(int argc, char* argv[]);

}  // namespace varnol
