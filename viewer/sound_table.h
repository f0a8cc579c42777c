// The sounds of the body's animation events: one WAV file image per event of
// the body ACT, read from "data\wav\" when the character is loaded.
#pragma once

#include <cstdint>
#include <vector>

namespace varnol {

struct ActSprite;
struct CharacterScene;
class ArchiveSet;

struct SoundTable {
    // Entry i is the file image of event i, empty when the file is missing.
    std::vector<std::vector<uint8_t>> sounds;

    int count() const { return static_cast<int>(sounds.size()); }
};

// Replaces the table with the sounds of the body's events (none without a
// body).
void loadSounds(ArchiveSet& archives, const ActSprite* body, SoundTable& table);

// The file image that the body's current frame names, or nullptr: no body,
// an event index of -1 or not below the table's count, or a missing file.
const std::vector<uint8_t>* soundForFrame(const CharacterScene& scene, const SoundTable& table);

}  // namespace varnol
