/*
 * Tests Audio through what its backends report. The AudioTest fixture uses the silent backend,
 * whose played() list records effects, and collects log lines through a sink. The AudioOpeningTest
 * fixture starts without a backend and lets HeldOpener block the opening thread, so that a test
 * decides when the device appears. RecordingBackend then writes its calls as lines of text into a
 * shared BackendCalls, which the tests compare. An opener must be released before anything waits
 * for the opening to finish, or the test would hang.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Director.h"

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
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 4410 of
    // samples make 4446.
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
    // Half of each 50-sample period is positive, half negative: a 441 Hz square wave lasting 0.1
    // s.
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 50 < 25) ? 8000 : -8000));
}

class AudioTest : public ::testing::Test {
protected:
    // The sink goes in last, so logs holds only lines from after the setup. FileUtils::get() is
    // shared state and is reset both here and in TearDown.
    void SetUp() override {
        FileUtils::get()->reset();
        FileUtils::get()->setResourceRoot(tmp.path());
        writeWav(tmp.file("click.wav"));
        audio.useSilentBackend();
        kite::setLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        // Removed first because the sink captures this fixture, which is about to be destroyed.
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

// Values outside 0 to 1 are clamped and NAN counts as 0; an effect at volume 0 is not recorded at
// all.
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

// Each request for a missing file adds exactly one line, so the count goes from 1 to 2.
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
    // logs[0] is evaluated only when the check fails, so an empty list is not indexed.
    EXPECT_TRUE(logs.empty()) << logs[0];
    audio.shutdown();
    // A second open after shutdown works too.
    EXPECT_TRUE(audio.useMixerBackend());
}

// --- Opening the device in the background -----------------------------------------------

// What the backend that the opening thread made was asked to do.
struct BackendCalls {
    std::vector<std::string> lines;
    // Set by the destructor of the backend; the shared pointer keeps this record readable
    // afterwards.
    bool destroyed = false;
};

class RecordingBackend : public kite::AudioBackend {
public:
    explicit RecordingBackend(std::shared_ptr<BackendCalls> calls) : calls_(std::move(calls)) {}
    ~RecordingBackend() override { calls_->destroyed = true; }
    void playEffect(const std::string& fullPath, float volume) override {
        // Four characters are enough for two decimals: 0.25f prints as 0.250000 and is cut to
        // 0.25.
        calls_->lines.push_back("effect " + name(fullPath) + " " + std::to_string(volume).substr(0, 4));
    }
    void playMusic(const std::string& fullPath, bool loop, float volume) override {
        calls_->lines.push_back("music " + name(fullPath) + (loop ? " loop " : " once ") + std::to_string(volume).substr(0, 4));
    }
    void stopMusic() override { calls_->lines.push_back("stop"); }
    void setMusicVolume(float v) override { calls_->lines.push_back("volume " + std::to_string(v).substr(0, 4)); }

private:
    static std::string name(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    std::shared_ptr<BackendCalls> calls_;
};

// An opener that holds the opening thread until the test lets it go, then makes a
// recording backend (or none).
class HeldOpener {
public:
    explicit HeldOpener(bool device) : device_(device) {}
    // The returned function holds a pointer to this object, so the HeldOpener has to live until
    // the opening thread is done with it.
    Audio::DeviceOpener opener() {
        return [this](std::string& why) -> std::unique_ptr<kite::AudioBackend> {
            std::unique_lock<std::mutex> lock(m_);
            // The predicate makes a release that came before the wait count, and released_ is
            // never cleared, so later openings pass at once.
            cv_.wait(lock, [this] { return released_; });
            if (!device_) {
                why = "no audio device: none here";
                return nullptr;
            }
            return std::make_unique<RecordingBackend>(calls);
        };
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    std::shared_ptr<BackendCalls> calls = std::make_shared<BackendCalls>();

private:
    bool device_;
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
};

class AudioOpeningTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        audio.shutdown();  // no backend: the open is the first
    }
    // Releases first: a test that ended early may have left the thread held, and shutdown waits
    // for it. held belongs to the derived class and is destroyed before audio, so the thread must
    // be finished here.
    void TearDown() override {
        held.release();
        AudioTest::TearDown();
    }
    HeldOpener held{true};
};

// Music starts at the volume current when the device is taken up (0.5), while effects keep their
// own. Six are asked for at 0.1 to 0.6; the first four are kept and the last two dropped.
TEST_F(AudioOpeningTest, WhatIsAskedWhileTheDeviceOpensIsPlayedWhenItIs) {
    audio.openInBackground(held.opener());
    EXPECT_TRUE(audio.isOpening());
    EXPECT_FALSE(audio.finishOpening(false));  // still held
    audio.playBackgroundMusic("click.wav", false);
    audio.setMusicVolume(0.5f);
    for (int i = 0; i < 6; ++i) {
        audio.setEffectsVolume(0.1f * static_cast<float>(i + 1));
        audio.playEffect("click.wav");
    }
    EXPECT_TRUE(held.calls->lines.empty());

    held.release();
    EXPECT_TRUE(audio.finishOpening(true));
    EXPECT_FALSE(audio.isOpening());
    // The music at the volume in force now, then the first few effects in order.
    std::vector<std::string> expected = {"music click.wav once 0.50", "effect click.wav 0.10", "effect click.wav 0.20",
                                         "effect click.wav 0.30", "effect click.wav 0.40"};
    ASSERT_EQ(Audio::kMaxWaitingEffects, 4u);
    EXPECT_EQ(held.calls->lines, expected);
    // From now on straight to the device.
    audio.playEffect("click.wav");
    EXPECT_EQ(held.calls->lines.back(), "effect click.wav 0.60");
    EXPECT_TRUE(logs.empty());
}

// An empty list means that not even a stop reached the device.
TEST_F(AudioOpeningTest, MusicStoppedWhileTheDeviceOpensNeverStarts) {
    audio.openInBackground(held.opener());
    audio.playBackgroundMusic("click.wav");
    audio.stopBackgroundMusic();
    held.release();
    audio.finishOpening(true);
    EXPECT_EQ(held.calls->lines, std::vector<std::string>{});
}

// The opener's reason reaches the log as one line, and the two waiting effects land in played() as
// if they had been asked of the silent backend directly.
TEST_F(AudioOpeningTest, WithoutADeviceTheWaitingSoundsGoToTheSilentBackend) {
    HeldOpener none(false);
    audio.openInBackground(none.opener());
    audio.playEffect("click.wav");
    audio.playEffect("click.wav");
    none.release();
    audio.finishOpening(true);
    ASSERT_EQ(audio.played().size(), 2u);
    EXPECT_EQ(audio.played()[0].path, "click.wav");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("no audio device: none here"), std::string::npos) << logs[0];
    audio.playEffect("click.wav");
    EXPECT_EQ(audio.played().size(), 3u);
}

TEST_F(AudioOpeningTest, AFrameAfterTheOpenTakesTheDeviceUp) {
    kite::Director* director = kite::Director::get();
    audio.openInBackground(held.opener());
    // With the opener still held, a frame must return without waiting for the device.
    director->mainLoop(1 / 60.f);
    EXPECT_TRUE(audio.isOpening());
    held.release();
    // The opening thread finishes on its own time; frames keep running until then.
    for (int i = 0; i < 1000000 && audio.isOpening(); ++i) director->mainLoop(1 / 60.f);
    EXPECT_FALSE(audio.isOpening());
    audio.playEffect("click.wav");
    EXPECT_EQ(held.calls->lines, std::vector<std::string>{"effect click.wav 1.00"});
    kite::Director::destroy();
}

// The two ways out differ: shutdown drops the waiting effect, so lines stays empty, while
// useSilentBackend first lets the device play it and then stops it. Both destroy the device
// backend before they return.
TEST_F(AudioOpeningTest, ShutdownOrAnotherBackendWaitsForTheOpenAndDropsWhatWaited) {
    audio.openInBackground(held.opener());
    audio.playEffect("click.wav");
    held.release();
    audio.shutdown();
    EXPECT_FALSE(audio.isOpening());
    EXPECT_TRUE(held.calls->destroyed);
    EXPECT_TRUE(held.calls->lines.empty());

    HeldOpener second(true);
    audio.openInBackground(second.opener());
    audio.playEffect("click.wav");
    second.release();
    audio.useSilentBackend();
    EXPECT_FALSE(audio.isOpening());
    // The device was taken up (and given what waited) before the silent backend replaced it.
    EXPECT_EQ(second.calls->lines, (std::vector<std::string>{"effect click.wav 1.00", "stop"}));
    EXPECT_TRUE(second.calls->destroyed);
    audio.playEffect("click.wav");
    EXPECT_EQ(audio.played().size(), 1u);
}

TEST_F(AudioOpeningTest, TheMixerOpensInTheBackgroundOnTheDummyDriver) {
    audio.openInBackground();
    EXPECT_TRUE(audio.finishOpening(true));
    audio.playEffect("click.wav");
    EXPECT_TRUE(audio.played().empty());  // a real device, not the silent record
    EXPECT_TRUE(logs.empty()) << logs[0];
}

}  // namespace
