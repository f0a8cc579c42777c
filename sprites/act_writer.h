// Writes a decoded ACT animation back in the file layout it was read from.
#pragma once

#include <cstdint>
#include <vector>

#include "sprites/act_animation.h"

namespace varnol {

namespace platform {
class FileLock;
}

// The file image of `animation`: the mirror of decoding, so a decoded file
// comes back byte for byte (bytes after the last delay are not kept).
// Returns false for a version whose layers have no known size.
bool serializeAct(const ActAnimation& animation, std::vector<uint8_t>& image);

// Replaces the file at `path` with the serialised animation. The new content
// goes to a temporary file in the same directory, which is renamed over the
// original only after every byte reached the disk; on any failure the
// temporary file is removed and the original stays as it was. Returns false
// on failure; prints nothing.
// heldLock: the caller's lock on the file, if any (see
// platform::replaceFileAtomically).
bool writeAct(const ActAnimation& animation, const char* path, platform::FileLock* heldLock = nullptr);

}  // namespace varnol
