#pragma once
// Audio backend over SDL_mixer: effects as cached chunks on free channels, one music track.

#include <memory>
#include <string>

#include "services/Audio.h"

namespace kite {

constexpr const char* kMixerLibraryName = "libSDL2_mixer-2.0.so.0";

// Loads SDL_mixer (when first called) and opens the audio device; nullptr and the reason in `why` when there is none.
// Logs nothing, so it may run on a thread of its own (nothing else may open or close the device meanwhile).
std::unique_ptr<AudioBackend> openMixerAudio(std::string& why);

}  // namespace kite
