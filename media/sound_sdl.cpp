// Sounds through SDL2: the WAV image is decoded by SDL, converted to the
// format of one audio device opened on the first sound, and queued; a sound
// plays while the device's queue holds samples.
#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "media/sound.h"

namespace varnol::platform {

namespace {

// Playing a sound passes through three gates: no earlier failure to open the output, an empty
// queue, and an image that SDL can decode. Only then is the device opened, so a bad image leaves
// the audio system untouched. All functions share the one output record below, whose device stays
// open between sounds and whose failure flag lasts until closeSound resets it.
struct SoundOutput {
    bool initialised = false;  // the audio subsystem is up
    bool unavailable = false;  // no device could be opened: stay silent
    // Zero means that no device is open; SDL does not use it for an opened one.
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};
};

SoundOutput output;

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every error of its own on standard error while SDL looks for a
// device there (eight lines when there is no sound card). A sound that cannot
// play is told in the window instead, so the console stays clean. SDL loads
// the same library, so the handler set here is the one it meets; the library
// stays loaded for that.
void quietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaError);
}

bool openOutput(const SDL_AudioSpec& wanted) {
    if (output.device != 0) return true;
    if (output.unavailable) return false;
    if (!output.initialised) {
        quietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            output.unavailable = true;
            return false;
        }
        output.initialised = true;
    }
    SDL_AudioSpec request = wanted;
    request.callback = nullptr;  // samples are queued
    request.userdata = nullptr;
    output.device = SDL_OpenAudioDevice(nullptr, 0, &request, &output.spec, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (output.device == 0) {
        output.unavailable = true;
        return false;
    }
    SDL_PauseAudioDevice(output.device, 0);
    return true;
}

}  // namespace

bool soundIsPlaying() { return output.device != 0 && SDL_GetQueuedAudioSize(output.device) > 0; }

bool playSoundFromMemory(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFF || output.unavailable) return false;
    if (soundIsPlaying()) return false;

    SDL_RWops* stream = SDL_RWFromConstMem(bytes, static_cast<int>(length));
    if (stream == nullptr) return false;
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 sampleBytes = 0;
    // The 1 makes SDL close the stream even when loading fails.
    if (SDL_LoadWAV_RW(stream, 1, &spec, &samples, &sampleBytes) == nullptr) return false;

    bool played = false;
    if (openOutput(spec)) {
        SDL_AudioCVT convert;
        // Zero means the formats already match, a positive result that conversion is needed, and a
        // negative one that it is impossible, which leaves played false.
        const int needed = SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq,
                                             output.spec.format, output.spec.channels, output.spec.freq);
        if (needed == 0) {
            played = SDL_QueueAudio(output.device, samples, sampleBytes) == 0;
        } else if (needed > 0) {
            convert.len = static_cast<int>(sampleBytes);
            // Conversion works in place and may grow the data, so the buffer is sized for the
            // largest stage: 1000 bytes with a len_mult of 4 need 4000. The final size is in
            // len_cvt.
            convert.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(sampleBytes) * convert.len_mult));
            if (convert.buf != nullptr) {
                std::memcpy(convert.buf, samples, sampleBytes);
                if (SDL_ConvertAudio(&convert) == 0) {
                    played = SDL_QueueAudio(output.device, convert.buf,
                                            static_cast<Uint32>(convert.len_cvt)) == 0;
                }
                SDL_free(convert.buf);
            }
        }
    }
    // SDL_QueueAudio copies what it is given, so the decoded samples can go even while the sound
    // plays.
    SDL_FreeWAV(samples);
    return played;
}

void stopSound() {
    // The device stays open, and an emptied queue lets the next sound start at once.
    if (output.device != 0) SDL_ClearQueuedAudio(output.device);
}

void closeSound() {
    if (output.device != 0) SDL_CloseAudioDevice(output.device);
    if (output.initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Clearing the unavailable flag as well lets the next sound try to open a device again.
    output = SoundOutput{};
}

}  // namespace varnol::platform
