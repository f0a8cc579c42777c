/*
 * Copies the sound files named by a body's animation events into a table, then finds the one
 * belonging to the scene's current frame. Positions in the table are event indices, so the table
 * has to be loaded from the same body that the scene holds.
 */
#include "viewer/sound_table.h"

#include <string>

#include "archive/archive_set.h"
#include "viewer/character_scene.h"
#include "viewer/sprite_paths.h"

namespace varnol {

namespace {

// Paths were made for buffers of 260 bytes; entry names are far shorter, so
// a longer path names no entry.
constexpr size_t kPathLimit = 259;

}  // namespace

void loadSounds(ArchiveSet& archives, const ActSprite* body, SoundTable& table) {
    table.sounds.clear();
    if (body == nullptr) return;
    const int events = body->animation.eventCount();
    table.sounds.resize(events);
    for (int i = 0; i < events; ++i) {
        std::string path = std::string(sprite_paths::kSoundDirectory) + body->animation.eventName(i);
        // A skipped event keeps its empty entry, so the sounds after it stay at their own event
        // index.
        if (path.size() > kPathLimit) continue;
        if (!archives.readEntry(path.c_str())) continue;
        const uint8_t* data = archives.entryData();
        table.sounds[i].assign(data, data + archives.entryDataLength());
    }
}

const std::vector<uint8_t>* soundForFrame(const CharacterScene& scene, const SoundTable& table) {
    const ActSprite* body = scene.body();
    if (body == nullptr) return nullptr;
    const int32_t event = body->animation.eventIndexOf(scene.action, scene.frame);
    if (event < 0 || event >= table.count()) return nullptr;
    const std::vector<uint8_t>& sound = table.sounds[event];
    // The pointer leads into the table itself, so it holds only until the table is loaded again.
    return sound.empty() ? nullptr : &sound;
}

}  // namespace varnol
