/*
 * Turns a decoded ACT animation back into file bytes and puts them in place of a file on disk.
 * serializeAct builds the whole image in memory; writeAct sends it to a temporary file in the
 * target's directory, flushes it and renames it over the target. Until that rename the old file is
 * untouched, so an earlier failure leaves its content as it was.
 */
#include "quillet/act_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/bytes.h"

namespace {

void appendBytes(std::vector<uint8_t>& image, const void* bytes, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    image.insert(image.end(), from, from + count);
}

void appendInt32(std::vector<uint8_t>& image, uint32_t value) {
    uint8_t field[4];
    writeLe32(field, value);
    appendBytes(image, field, sizeof field);
}

// The field order mirrors readFrame, and older versions stop early: 0x101 after the layers, 0x201
// after the event index. layerCount and layers are written as they stand, so code that changes one
// must change the other.
void appendFrame(std::vector<uint8_t>& image, uint16_t version, const ActFrame& frame) {
    appendBytes(image, frame.reserved.data(), frame.reserved.size());
    appendInt32(image, frame.layerCount);
    appendBytes(image, frame.layers.data(), frame.layers.size());
    if (version == kActVersion101) return;
    appendInt32(image, static_cast<uint32_t>(frame.eventIndex));
    if (version == kActVersion201) return;
    appendInt32(image, static_cast<uint32_t>(frame.anchorCount));
    // readFrame accepts no count above 1; a zero or negative count goes out with no record after
    // it.
    if (frame.anchorCount == 1) {
        appendInt32(image, static_cast<uint32_t>(frame.anchor.reserved));
        appendInt32(image, static_cast<uint32_t>(frame.anchor.x));
        appendInt32(image, static_cast<uint32_t>(frame.anchor.y));
        appendInt32(image, static_cast<uint32_t>(frame.anchor.attribute));
    }
}

// The directory part of `path` ("." when it has none).
std::string directoryOf(const std::string& path) {
    // "a.act" gives ".", "/a.act" gives "/" and "dir/a.act" gives "dir".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes all of `image` through `file` and makes sure it reached the disk.
bool writeAll(std::FILE* file, const std::vector<uint8_t>& image) {
    if (!image.empty() && std::fwrite(image.data(), 1, image.size(), file) != image.size()) {
        return false;
    }
    // fflush hands stdio's buffer to the system; only then can fsync push those bytes to the disk.
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

}  // namespace

bool serializeAct(const ActAnimation& animation, std::vector<uint8_t>& image) {
    image.clear();
    const uint16_t version = animation.version();
    if (actLayerSize(version) == 0) return false;

    appendBytes(image, animation.header.data(), animation.header.size());
    for (const ActAction& action : animation.actions) {
        appendInt32(image, static_cast<uint32_t>(action.frames.size()));
        for (const ActFrame& frame : action.frames) appendFrame(image, version, frame);
    }
    if (version != kActVersion101) {
        // Written as it was read, so a negative count survives although no records follow it.
        appendInt32(image, static_cast<uint32_t>(animation.storedEventCount));
        for (const auto& event : animation.events) appendBytes(image, event.data(), kActEventSize);
    }
    if (version != kActVersion101 && version != kActVersion201) {
        for (uint32_t bits : animation.delayBits) appendInt32(image, bits);
    }
    return true;
}

bool writeAct(const ActAnimation& animation, const char* path) {
    std::vector<uint8_t> image;
    if (path == nullptr || path[0] == '\0' || !serializeAct(animation, image)) return false;

    // Write beside the file that the path finally names, so that a symbolic
    // link stays a link and the rename never crosses file systems.
    char resolved[PATH_MAX];
    const std::string target = (::realpath(path, resolved) != nullptr) ? resolved : path;
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;

    // mkstemp replaces the six X in this string, which then holds the real name for the later
    // rename or unlink.
    std::string temporary = directoryOf(target) + "/.quillet-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    // mkstemp creates the file for its owner only; keep the original's mode.
    bool ok = !exists || ::fchmod(descriptor, original.st_mode & 07777) == 0;
    if (ok) ok = writeAll(file, image);
    // fclose runs even after an error because it also releases the descriptor. It comes before the
    // rename so that a late write error still spares the old file.
    if (std::fclose(file) != 0) ok = false;
    if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the new content is complete either way.
    const int directory = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    // The new file is already in place, so a failure from here on does not turn the result into
    // false.
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}
