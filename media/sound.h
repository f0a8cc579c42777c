// Sounds played from memory: a complete WAV file image, started without
// waiting for it to end. One sound at a time: while one plays, the next is
// skipped. Without an audio device every call is silent and nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnol::platform {

// Starts the sound and returns true; false (and nothing starts) when another
// sound is still playing, the image is not a WAV file the system can play, or
// there is no audio output. The bytes need to live only during the call.
bool playSoundFromMemory(const uint8_t* bytes, size_t length);

// True while a sound started here is still playing.
bool soundIsPlaying();

// Stops what is playing.
void stopSound();

// Stops and releases the audio output; the next sound opens it again.
void closeSound();

}  // namespace varnol::platform
