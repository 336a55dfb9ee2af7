#pragma once
// Sound effects and music. The SDL_mixer backend plays them; the silent backend (tests,
// no audio device) records what was asked.
//
// Opening the device means probing the system's sound servers, which can take a tenth of a
// second: a host that must not wait for it opens it in the background. Until the device is
// open, the music asked for and the first few effects wait, and are played when it is
// (a moment later); without a device the silent backend takes over. Main thread only.

#include <functional>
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

    // Backends: SDL_mixer when a device opens, silent otherwise. Tests force silent. Both
    // wait for a background open to finish first.
    void useSilentBackend();
    bool useMixerBackend();
    // Opens the device on a thread of its own and returns at once (nothing when a backend is
    // in use already). The device is taken up by the first audio call or frame after it has
    // opened. `open` makes the backend, or gives nullptr and why not; it runs on that thread
    // and must not log (the SDL_mixer device unless a test gives another).
    using DeviceOpener = std::function<std::unique_ptr<AudioBackend>(std::string& why)>;
    void openInBackground(DeviceOpener open = nullptr);
    // Whether a background open has not been taken up yet.
    bool isOpening() const { return opener_ != nullptr; }
    // Takes up the background open if it has finished (wait: waits for it); true when no
    // open is pending afterwards.
    bool finishOpening(bool wait);
    // Effects kept while the device opens; later ones are dropped.
    static constexpr std::size_t kMaxWaitingEffects = 4;
    // What the silent backend recorded (empty for the mixer backend).
    const std::vector<PlayedSound>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }
    void shutdown();
    Audio();
    ~Audio();

private:
    struct Opener;
    struct WaitingEffect {
        std::string path, fullPath;
        float volume;
    };
    void stopOpening();
    std::unique_ptr<AudioBackend> backend_;
    std::unique_ptr<Opener> opener_;
    std::vector<WaitingEffect> waitingEffects_;
    std::string waitingMusic_;  // full path; empty for none
    bool waitingMusicLoops_ = true;
    float effects_ = 1, music_ = 1;
    std::vector<PlayedSound> played_;
    std::string requested_;  // name of the effect being played, for the silent record
    friend class SilentAudioBackend;
};

}  // namespace kite
