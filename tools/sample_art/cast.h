// The sample cast, drawn here from simple shapes and written as the game's
// sprite files: a player character of one job ("나그네", a wanderer) for
// both sexes with two heads, a hat, a sword with its slash trail and a round
// shield; a small monster with a star-wearing variant that shares its SPR; a
// hooded guide as NPC; and the tones that the animations' events name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnol::sample_art {

struct SampleFile {
    std::string name;  // UTF-8, backslash separators; stored as EUC-KR
    std::vector<uint8_t> bytes;
};

std::vector<SampleFile> sampleCast();

// The monster, its variant and the NPC (part of sampleCast).
void addCreatures(std::vector<SampleFile>& files);

}  // namespace varnol::sample_art
