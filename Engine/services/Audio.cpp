/*
 * Plays effects and music through one backend, real or silent, opened on first use or ahead of
 * time on a separate thread. While that thread works, effects are queued and the latest music
 * request is remembered. finishOpening, called at a frame start or by the next play call, joins
 * the thread, installs the backend and replays what waited. The thread hands its result over
 * through the Opener instead of setting backend_.
 */
#include "services/Audio.h"

#include <algorithm>
#include <SDL.h>

#include <atomic>
#include <cmath>

#include "backends/headless/SilentAudio.h"
#include "backends/sdl/MixerAudio.h"
#include "base/Log.h"
#include "core/Director.h"
#include "services/FileUtils.h"

namespace kite {

namespace {
// clamp's comparisons are false for NaN and would let it through, so it is turned into silence
// first.
float unitVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
constexpr const char* kOpenTask = "audio-open";
}  // namespace

// What the opening thread hands over: the backend (or why there is none), then done. An
// SDL thread, so that what SDL keeps per thread goes with it.
struct Audio::Opener {
    DeviceOpener open;
    SDL_Thread* thread = nullptr;
    std::atomic<bool> done{false};
    std::unique_ptr<AudioBackend> backend;
    std::string why;

    static int run(void* self) {
        auto* o = static_cast<Opener*>(self);
        o->backend = o->open(o->why);
        // Pairs with the acquire load in finishOpening: once done reads true, backend and why can
        // be read.
        o->done.store(true, std::memory_order_release);
        return 0;
    }
    void join() {
        if (thread) SDL_WaitThread(thread, nullptr);
        thread = nullptr;
    }
};

Audio::Audio() = default;
Audio::~Audio() { shutdown(); }

Audio* Audio::get() {
    static Audio instance;
    return &instance;
}

void Audio::useSilentBackend() {
    // Waits for an opening in progress, which would otherwise replace the backend chosen here
    // later on.
    finishOpening(true);
    if (backend_) backend_->stopMusic();
    backend_ = std::make_unique<SilentAudioBackend>(this);
}

bool Audio::useMixerBackend() {
    finishOpening(true);
    if (backend_) backend_->stopMusic();
    backend_.reset();  // the device is opened once at a time
    std::string why;
    backend_ = openMixerAudio(why);
    if (!backend_) log("audio: %s", why.c_str());
    return backend_ != nullptr;
}

void Audio::openInBackground(DeviceOpener open) {
    if (backend_ || opener_) return;
    if (!open) open = openMixerAudio;
    opener_ = std::make_unique<Opener>();
    Opener* o = opener_.get();
    o->open = std::move(open);
    // The thread uses o through a raw pointer, so opener_ must not be destroyed before join.
    o->thread = SDL_CreateThread(&Opener::run, "kite-audio-open", o);
    if (!o->thread) {
        // No thread to spare: open it here instead.
        Opener::run(o);
    }
    // Taken up at a frame start even when the game asks for no sound for a while.
    Director::get()->addFrameStartTask(kOpenTask, [this] { finishOpening(false); });
}

bool Audio::finishOpening(bool wait) {
    // True means that no opening is pending, not that a backend exists; callers still check
    // backend_.
    if (!opener_) return true;
    if (!wait && !opener_->done.load(std::memory_order_acquire)) return false;
    opener_->join();
    std::unique_ptr<Opener> o = std::move(opener_);
    if (Director* d = Director::getIfExists()) d->removeFrameStartTask(kOpenTask);
    if (o->backend) {
        backend_ = std::move(o->backend);
    } else {
        log("audio: %s; sounds are silent", o->why.c_str());
        backend_ = std::make_unique<SilentAudioBackend>(this);
    }
    // Music starts at the current volume, which may have changed during the wait; effects keep the
    // volume they were requested with.
    if (!waitingMusic_.empty()) backend_->playMusic(waitingMusic_, waitingMusicLoops_, music_);
    waitingMusic_.clear();
    auto effects = std::move(waitingEffects_);
    waitingEffects_.clear();
    for (const WaitingEffect& e : effects) {
        // Holds the path as the game gave it, for the length of the backend call only.
        requested_ = e.path;
        backend_->playEffect(e.fullPath, e.volume);
    }
    requested_.clear();
    return true;
}

void Audio::stopOpening() {
    if (!opener_) return;
    opener_->join();
    opener_.reset();  // a device it opened closes here
    if (Director* d = Director::getIfExists()) d->removeFrameStartTask(kOpenTask);
}

void Audio::playEffect(const std::string& path) {
    if (effects_ <= 0) return;
    std::string full = FileUtils::get()->fullPathForFilename(path);
    if (full.empty() || !FileUtils::exists(full)) {
        log("audio: no sound file %s", path.c_str());
        return;
    }
    if (!finishOpening(false)) {
        // Once the queue is full, further effects are dropped and the earlier ones kept.
        if (waitingEffects_.size() < kMaxWaitingEffects) waitingEffects_.push_back({path, full, effects_});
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
    if (!finishOpening(false)) {
        // A later request overwrites this one, so only the last track asked for starts.
        waitingMusic_ = full;
        waitingMusicLoops_ = loop;
        return;
    }
    if (!backend_ && !useMixerBackend()) useSilentBackend();
    backend_->playMusic(full, loop, music_);
}

void Audio::stopBackgroundMusic() {
    // Also forgets a track still waiting for the device, which would otherwise start after being
    // stopped.
    waitingMusic_.clear();
    if (backend_) backend_->stopMusic();
}

void Audio::setEffectsVolume(float v) { effects_ = unitVolume(v); }

void Audio::setMusicVolume(float v) {
    music_ = unitVolume(v);
    // During an opening there is no backend yet; the stored value is used when the music starts.
    if (backend_) backend_->setMusicVolume(music_);
}

void Audio::shutdown() {
    // Joins the opening thread first, so no backend can arrive after the reset below.
    stopOpening();
    waitingEffects_.clear();
    waitingMusic_.clear();
    if (backend_) backend_->stopMusic();
    backend_.reset();
    played_.clear();
}

}  // namespace kite
