/*
 * Appends each effect to the owner's played_ list under its requested name, or its full path when
 * that is empty.
 */
#include "backends/headless/SilentAudio.h"

namespace kite {

void SilentAudioBackend::playEffect(const std::string& fullPath, float volume) {
    owner_->played_.push_back({owner_->requested_.empty() ? fullPath : owner_->requested_, volume});
}

}  // namespace kite
