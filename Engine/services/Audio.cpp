#include "services/Audio.h"

#include <algorithm>
#include <cmath>

#include "backends/headless/SilentAudio.h"
#include "backends/sdl/MixerAudio.h"
#include "base/Log.h"
#include "services/FileUtils.h"

namespace kite {

namespace {
float unitVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

Audio::Audio() = default;
Audio::~Audio() { shutdown(); }

Audio* Audio::get() {
    static Audio instance;
    return &instance;
}

void Audio::useSilentBackend() {
    if (backend_) backend_->stopMusic();
    backend_ = std::make_unique<SilentAudioBackend>(this);
}

bool Audio::useMixerBackend() {
    if (backend_) backend_->stopMusic();
    backend_.reset();  // the device is opened once at a time
    backend_ = openMixerAudio();
    return backend_ != nullptr;
}

void Audio::playEffect(const std::string& path) {
    if (effects_ <= 0) return;
    std::string full = FileUtils::get()->fullPathForFilename(path);
    if (full.empty() || !FileUtils::exists(full)) {
        log("audio: no sound file %s", path.c_str());
        return;
    }
    // The device opens on first use, so a program that never plays a sound never opens it.
    if (!backend_ && !useMixerBackend()) useSilentBackend();
    requested_ = path;
    backend_->playEffect(full, effects_);
    requested_.clear();
}

void Audio::playBackgroundMusic(const std::string& path, bool loop) {
    if (music_ <= 0) return;
    std::string full = FileUtils::get()->fullPathForFilename(path);
    if (full.empty() || !FileUtils::exists(full)) {
        log("audio: no music file %s", path.c_str());
        return;
    }
    if (!backend_ && !useMixerBackend()) useSilentBackend();
    backend_->playMusic(full, loop, music_);
}

void Audio::stopBackgroundMusic() {
    if (backend_) backend_->stopMusic();
}

void Audio::setEffectsVolume(float v) { effects_ = unitVolume(v); }

void Audio::setMusicVolume(float v) {
    music_ = unitVolume(v);
    if (backend_) backend_->setMusicVolume(music_);
}

void Audio::shutdown() {
    if (backend_) backend_->stopMusic();
    backend_.reset();
    played_.clear();
}

}  // namespace kite
