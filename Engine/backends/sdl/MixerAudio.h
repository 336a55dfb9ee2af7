#pragma once
// Audio backend over SDL_mixer: effects as cached chunks on free channels, one music track.

#include <memory>

#include "services/Audio.h"

namespace kite {

// Opens the audio device; nullptr (and one log line) when there is none.
std::unique_ptr<AudioBackend> openMixerAudio();

}  // namespace kite
