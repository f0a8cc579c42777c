// What Easy mode's preview shows for one entry, made from the entry's bytes
// alone (no file is written): a picture, a text, an SPR sprite, an ACT
// animation with its sprite, a sound, or the first bytes in hex. A damaged
// entry gives an error text instead; every decoder checks its lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "preview/picture_decode.h"
#include "viewer/act_sprite.h"

namespace varnol::preview {

enum class PreviewKind {
    picture,    // picture holds the pixels
    encodedPicture,  // a JPEG: the bytes are for the system's decoder (encoded)
    text,       // text holds it as UTF-8
    sprite,     // sprite holds the SPR (no actions); its frames are shown
    animation,  // sprite holds the ACT and its SPR
    sound,      // a WAV sound: encoded holds its bytes for the sound layer
    hex,        // text holds a hex view of the first bytes
    error,      // text holds what is wrong
};

struct EntryPreview {
    PreviewKind kind = PreviewKind::hex;
    std::string text;  // text, hex and error kinds; for the others one line describing it
    Picture picture;
    std::shared_ptr<ActSprite> sprite;
    std::vector<uint8_t> encoded;
};

// Reads another entry of the archives by its full name: the ACT preview's
// sprite, the same name ending in ".spr". False when there is none.
using SiblingReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;

// The hex view shows at most this many bytes.
constexpr size_t kHexBytes = 512;
// A text longer than this is shown cut, with a note.
constexpr size_t kTextBytes = 64 * 1024;

// The preview of the entry of that name (EUC-KR bytes; its ending chooses
// the kind, and the bytes' magic where the ending is unknown).
EntryPreview makePreview(std::string_view entryName, const uint8_t* bytes, size_t size,
                         const SiblingReader& readSibling);

// "offset  hex bytes  characters" lines of 16 bytes, "\r\n" between them.
std::string hexView(const uint8_t* bytes, size_t size);

}  // namespace varnol::preview
