// What the C API's opaque handles hold.
#pragma once

#include <string>

#include "archive/archive_set.h"
#include "lib/library_reporter.h"
#include "sprites/act_animation.h"
#include "sprites/spr_image.h"

// The reporter given to archives points into messages, so messages must stay declared first: it is
// then built before archives and destroyed after it.
struct varnol_set {
    explicit varnol_set(const varnol_callbacks* callbacks) : messages(callbacks), archives(messages.reporter()) {}
    varnol::LibraryReporter messages;
    varnol::ArchiveSet archives;
    varnol::EntryBuffer data;  // the set's own buffer (varnol_set_read_owned)
};

// Keeps the same member order as varnol_set, because writer also holds a reporter that points into
// messages.
struct varnol_writer {
    explicit varnol_writer(const varnol_callbacks* callbacks) : messages(callbacks), writer(messages.reporter()) {}
    varnol::LibraryReporter messages;
    varnol::ArchiveWriter writer;
    std::string path;
};

struct varnol_sprite {
    varnol::SprImage image;
    unsigned char palette[varnol::kSprPaletteSize] = {};
};

struct varnol_animation {
    varnol::ActAnimation animation;
};
