// Sounds through the system's PlaySound, from memory, asynchronously,
// without the default sound and without waiting while the output is busy.
// The system plays from the caller's bytes after the call returns, so the
// image is copied and kept until the next sound replaces it or the output is
// stopped. PlaySound does not tell when a sound ends: the length of its
// samples, read from the WAV header, does.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "media/sound.h"

namespace varnol::platform {

namespace {

constexpr DWORD kPlayFlags = SND_MEMORY | SND_ASYNC | SND_NODEFAULT | SND_NOWAIT;  // 0x2007

struct SoundOutput {
    std::vector<uint8_t> playing;  // the image the system plays from
    ULONGLONG endsAt = 0;          // tick count at which it has played out
};

SoundOutput output;

// The playing time of a RIFF WAVE image in milliseconds; false when it is
// not one (no format chunk or no data chunk inside the image).
bool waveMilliseconds(const uint8_t* bytes, size_t length, ULONGLONG& milliseconds) {
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
    uint32_t bytesPerSecond = 0;
    size_t at = 12;
    while (at + 8 <= length) {
        const uint8_t* chunk = bytes + at;
        const uint32_t size = readLe32(chunk + 4);
        if (size > length - at - 8) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || readLe16(chunk + 8) == 0) return false;
            bytesPerSecond = readLe32(chunk + 16);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (bytesPerSecond == 0) return false;
            milliseconds = static_cast<ULONGLONG>(size) * 1000 / bytesPerSecond;
            return true;
        }
        at += 8 + static_cast<size_t>(size) + (size & 1);  // chunks are padded to even sizes
    }
    return false;
}

}  // namespace

bool soundIsPlaying() { return !output.playing.empty() && GetTickCount64() < output.endsAt; }

bool playSoundFromMemory(const uint8_t* bytes, size_t length) {
    ULONGLONG milliseconds = 0;
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFF || !waveMilliseconds(bytes, length, milliseconds)) {
        return false;
    }
    if (soundIsPlaying()) return false;
    std::vector<uint8_t> image(bytes, bytes + length);
    if (PlaySoundW(reinterpret_cast<LPCWSTR>(image.data()), nullptr, kPlayFlags) == FALSE) return false;
    // The system stopped the previous sound before it started this one.
    output.playing = std::move(image);
    output.endsAt = GetTickCount64() + milliseconds;
    return true;
}

void stopSound() {
    PlaySoundW(nullptr, nullptr, 0);
    output = SoundOutput{};
}

void closeSound() { stopSound(); }

}  // namespace varnol::platform
