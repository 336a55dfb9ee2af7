/*
 * Plays effects and music through SDL_mixer. openMixerAudio starts the audio subsystem and the
 * device and hands back a backend whose destructor shuts both down again. Effects are decoded on
 * first use and kept by path until destruction, while music is loaded afresh for each request and
 * holds one track at a time.
 */
#include "backends/sdl/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <string>

#include "base/Log.h"

namespace kite {

namespace {

// MIX_MAX_VOLUME is 128, so 0.25 gives 32 and anything above 1 gives 128; the added 0.5 rounds to
// nearest.
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

class MixerAudio : public AudioBackend {
public:
    ~MixerAudio() override {
        // Playback stops before the chunks and music are freed, and these are freed before the
        // device closes, since SDL_mixer must not be left playing released data.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [path, chunk] : chunks_)
            if (chunk) Mix_FreeChunk(chunk);
        if (music_) Mix_FreeMusic(music_);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void playEffect(const std::string& fullPath, float volume) override {
        auto it = chunks_.find(fullPath);
        if (it == chunks_.end()) {
            Mix_Chunk* c = Mix_LoadWAV(fullPath.c_str());
            // A file that does not decode is remembered as such, so it is logged once.
            if (!c) log("audio: cannot load %s: %s", fullPath.c_str(), Mix_GetError());
            it = chunks_.emplace(fullPath, c).first;
        }
        // A null entry marks a file that failed to load; later requests for it end here without
        // touching the disk.
        if (!it->second) return;
        // Channel -1 asks for the first free one. When all 16 are busy the call returns -1 and the
        // effect is dropped.
        int channel = Mix_PlayChannel(-1, it->second, 0);
        if (channel >= 0) Mix_Volume(channel, mixVolume(volume));
    }

    void playMusic(const std::string& fullPath, bool loop, float volume) override {
        // Frees the previous track before music_ is overwritten. If the new file then fails to
        // load, there is silence rather than the old track.
        stopMusic();
        music_ = Mix_LoadMUS(fullPath.c_str());
        if (!music_) {
            log("audio: cannot load music %s: %s", fullPath.c_str(), Mix_GetError());
            return;
        }
        Mix_VolumeMusic(mixVolume(volume));
        // -1 repeats without end, 1 plays the track once.
        if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) log("audio: cannot play %s: %s", fullPath.c_str(), Mix_GetError());
    }

    void stopMusic() override {
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        music_ = nullptr;
    }

    void setMusicVolume(float v) override { Mix_VolumeMusic(mixVolume(v)); }

private:
    std::map<std::string, Mix_Chunk*> chunks_;
    Mix_Music* music_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioBackend> openMixerAudio(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = std::string("no audio subsystem: ") + SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        why = std::string("no audio device: ") + Mix_GetError();
        // No backend object exists yet to clean up, so the steps taken so far are undone here in
        // reverse order.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(16);
    return std::make_unique<MixerAudio>();
}

}  // namespace kite
