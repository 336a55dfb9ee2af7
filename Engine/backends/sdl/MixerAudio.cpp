#include "backends/sdl/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <string>

#include "backends/dl/SharedLibrary.h"
#include "base/Log.h"

namespace kite {

namespace {

// SDL_mixer is bound at run time: it and the libraries its decoders and synthesisers bring
// (FLAC, MP3, Opus, MOD, FluidSynth with GLib, PulseAudio, JACK, ...) load on the thread
// that opens the device, not before the game's first frame.
// clang-format off
#define KITE_MIX_FUNCTIONS(X) \
    X(Init)                   \
    X(Quit)                   \
    X(OpenAudio)              \
    X(CloseAudio)             \
    X(AllocateChannels)       \
    X(LoadWAV)                \
    X(FreeChunk)              \
    X(PlayChannel)            \
    X(Volume)                 \
    X(HaltChannel)            \
    X(LoadMUS)                \
    X(FreeMusic)              \
    X(PlayMusic)              \
    X(HaltMusic)              \
    X(VolumeMusic)
// clang-format on

struct MixerLibrary {
#define KITE_MIX_MEMBER(name) decltype(&::Mix_##name) name = nullptr;
    KITE_MIX_FUNCTIONS(KITE_MIX_MEMBER)
#undef KITE_MIX_MEMBER
};

struct LoadedMixer {
    SharedLibrary library;
    MixerLibrary functions;
    bool ok = false;
    std::string why;
};

// Loaded once for the process and never destroyed (the device may be closed by an exit
// handler); null (and why) when it cannot be.
const MixerLibrary* mixerLibrary(const char* soname, std::string& why) {
    static const LoadedMixer* loaded = [soname] {
        auto* l = new LoadedMixer();
        l->ok = l->library.open(soname, l->why);
#define KITE_MIX_BIND(name) l->ok = l->ok && l->library.bind(l->functions.name, "Mix_" #name, l->why);
        KITE_MIX_FUNCTIONS(KITE_MIX_BIND)
#undef KITE_MIX_BIND
        return l;
    }();
    if (!loaded->ok) why = loaded->why;
    return loaded->ok ? &loaded->functions : nullptr;
}

// MIX_MAX_VOLUME is 128, so 0.25 gives 32 and anything above 1 gives 128; the added 0.5 rounds to
// nearest.
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

class MixerAudio : public AudioBackend {
public:
    explicit MixerAudio(const MixerLibrary* library) : mix(library) {}
    ~MixerAudio() override {
        mix->HaltChannel(-1);
        mix->HaltMusic();
        for (auto& [path, chunk] : chunks_)
            if (chunk) mix->FreeChunk(chunk);
        if (music_) mix->FreeMusic(music_);
        mix->CloseAudio();
        mix->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void playEffect(const std::string& fullPath, float volume) override {
        auto it = chunks_.find(fullPath);
        if (it == chunks_.end()) {
            Mix_Chunk* c = mix->LoadWAV(fullPath.c_str());
            // A file that does not decode is remembered as such, so it is logged once.
            if (!c) log("audio: cannot load %s: %s", fullPath.c_str(), Mix_GetError());
            it = chunks_.emplace(fullPath, c).first;
        }
        if (!it->second) return;
        int channel = mix->PlayChannel(-1, it->second, 0);
        if (channel >= 0) mix->Volume(channel, mixVolume(volume));
    }

    void playMusic(const std::string& fullPath, bool loop, float volume) override {
        stopMusic();
        music_ = mix->LoadMUS(fullPath.c_str());
        if (!music_) {
            log("audio: cannot load music %s: %s", fullPath.c_str(), Mix_GetError());
            return;
        }
        mix->VolumeMusic(mixVolume(volume));
        if (mix->PlayMusic(music_, loop ? -1 : 1) != 0)
            log("audio: cannot play %s: %s", fullPath.c_str(), Mix_GetError());
    }

    void stopMusic() override {
        mix->HaltMusic();
        if (music_) mix->FreeMusic(music_);
        music_ = nullptr;
    }

    void setMusicVolume(float v) override { mix->VolumeMusic(mixVolume(v)); }

private:
    const MixerLibrary* mix;
    std::map<std::string, Mix_Chunk*> chunks_;
    Mix_Music* music_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioBackend> openMixerAudio(std::string& why) {
    std::string missing;
    const MixerLibrary* mix = mixerLibrary(kMixerLibraryName, missing);
    if (!mix) {
        why = "no audio library: " + missing;
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = std::string("no audio subsystem: ") + SDL_GetError();
        return nullptr;
    }
    mix->Init(MIX_INIT_OGG);
    if (mix->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        why = std::string("no audio device: ") + Mix_GetError();
        mix->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mix->AllocateChannels(16);
    return std::make_unique<MixerAudio>(mix);
}

}  // namespace kite
