#pragma once
// Audio backend without a device (tests, CI, machines without sound): plays nothing and
// records each effect request in the owning Audio's played() list.

#include "services/Audio.h"

namespace kite {

class SilentAudioBackend : public AudioBackend {
public:
    explicit SilentAudioBackend(Audio* owner) : owner_(owner) {}
    void playEffect(const std::string& fullPath, float volume) override;
    void playMusic(const std::string&, bool, float) override {}
    void stopMusic() override {}
    void setMusicVolume(float) override {}

private:
    Audio* owner_;
};

}  // namespace kite
