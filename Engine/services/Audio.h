#pragma once
// Sound effects and music. The SDL_mixer backend plays them; the silent backend (tests,
// no audio device) records what was asked.

#include <memory>
#include <string>
#include <vector>

namespace kite {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void playEffect(const std::string& fullPath, float volume) = 0;
    virtual void playMusic(const std::string& fullPath, bool loop, float volume) = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(float v) = 0;
};

struct PlayedSound {
    std::string path;  // as requested
    float volume;
};

class Audio {
public:
    static Audio* get();
    // Looks the file up through the search paths. Volume 0 mutes (nothing is played).
    void playEffect(const std::string& path);
    void playBackgroundMusic(const std::string& path, bool loop = true);
    void stopBackgroundMusic();
    void setEffectsVolume(float v);  // 0..1
    float getEffectsVolume() const { return effects_; }
    void setMusicVolume(float v);
    float getMusicVolume() const { return music_; }

    // Backends: SDL_mixer when a device opens, silent otherwise. Tests force silent.
    void useSilentBackend();
    bool useMixerBackend();
    // What the silent backend recorded (empty for the mixer backend).
    const std::vector<PlayedSound>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }
    void shutdown();
    Audio();
    ~Audio();

private:
    std::unique_ptr<AudioBackend> backend_;
    float effects_ = 1, music_ = 1;
    std::vector<PlayedSound> played_;
    std::string requested_;  // name of the effect being played, for the silent record
    friend class SilentAudioBackend;
};

}  // namespace kite
