#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>

#include "base/Log.h"
#include "services/Audio.h"
#include "services/FileUtils.h"
#include "support/TempDir.h"

using kite::Audio;
using kite::FileUtils;

namespace {

// A short mono 16-bit WAV tone.
void writeWav(const std::string& path) {
    const std::uint32_t rate = 22050, samples = 2205;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 50 < 25) ? 8000 : -8000));
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::get()->reset();
        FileUtils::get()->setResourceRoot(tmp.path());
        writeWav(tmp.file("click.wav"));
        audio.useSilentBackend();
        kite::setLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        kite::setLogSink(nullptr);
        audio.shutdown();
        FileUtils::get()->reset();
    }
    qvtest::TempDir tmp;
    Audio audio;
    std::vector<std::string> logs;
};

TEST_F(AudioTest, SilentBackendRecordsEffectsWithTheirVolume) {
    audio.playEffect("click.wav");
    audio.setEffectsVolume(0.25f);
    audio.playEffect("click.wav");
    ASSERT_EQ(audio.played().size(), 2u);
    EXPECT_EQ(audio.played()[0].path, "click.wav");
    EXPECT_FLOAT_EQ(audio.played()[0].volume, 1.0f);
    EXPECT_FLOAT_EQ(audio.played()[1].volume, 0.25f);
    audio.clearPlayed();
    EXPECT_TRUE(audio.played().empty());
}

TEST_F(AudioTest, VolumeZeroMutesAndVolumesStayInRange) {
    struct Case { float set, expect; bool plays; } cases[] = {
        {0.0f, 0.0f, false}, {-1.0f, 0.0f, false}, {2.0f, 1.0f, true}, {0.5f, 0.5f, true}, {NAN, 0.0f, false},
    };
    for (const auto& c : cases) {
        audio.clearPlayed();
        audio.setEffectsVolume(c.set);
        EXPECT_FLOAT_EQ(audio.getEffectsVolume(), c.expect) << c.set;
        audio.playEffect("click.wav");
        EXPECT_EQ(audio.played().size(), c.plays ? 1u : 0u) << c.set;
        audio.setMusicVolume(c.set);
        EXPECT_FLOAT_EQ(audio.getMusicVolume(), c.expect) << c.set;
    }
}

TEST_F(AudioTest, MissingFilesPlayNothingAndLogOnce) {
    audio.playEffect("missing.wav");
    EXPECT_TRUE(audio.played().empty());
    EXPECT_EQ(logs.size(), 1u);
    audio.playBackgroundMusic("missing.ogg");
    EXPECT_EQ(logs.size(), 2u);
}

TEST_F(AudioTest, EffectsAreFoundThroughTheSearchPaths) {
    qvtest::TempDir other;
    writeWav(other.file("boom.wav"));
    FileUtils::get()->addSearchPathFront(other.path());
    audio.playEffect("boom.wav");
    ASSERT_EQ(audio.played().size(), 1u);
    EXPECT_EQ(audio.played()[0].path, "boom.wav");
}

TEST_F(AudioTest, MixerBackendOpensOnTheDummyDriverAndPlays) {
    // The tests run with SDL_AUDIODRIVER=dummy, which still opens a device.
    ASSERT_TRUE(audio.useMixerBackend()) << "the dummy SDL audio driver did not open";
    audio.playEffect("click.wav");
    audio.playBackgroundMusic("click.wav", false);
    audio.setMusicVolume(0.3f);
    audio.stopBackgroundMusic();
    EXPECT_TRUE(audio.played().empty());  // nothing recorded: real playback
    EXPECT_TRUE(logs.empty()) << logs[0];
    audio.shutdown();
    // A second open after shutdown works too.
    EXPECT_TRUE(audio.useMixerBackend());
}

}  // namespace
