// A saving process killed at random moments leaves each file either as it was or as the
// new complete version: never empty, truncated or unparsable. Saving at once on the
// caller's thread, and through the disk writer's thread, where a save the writer has
// acknowledged is never lost.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "base/Log.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"
#include "support/TempDir.h"

using kite::FileUtils;
using kite::KeyValueStore;

namespace {

// Body size grows with the sequence number (wrapping), so a torn write would show as a
// length mismatch even when the JSON happened to parse.
std::size_t padLength(long seq) { return 1000 + static_cast<std::size_t>(seq % 64) * 2000; }
char padChar(long seq) { return static_cast<char>('a' + seq % 26); }

std::string progressJson(long seq) {
    return "{\n    \"seq\": " + std::to_string(seq) + ",\n    \"pad\": \"" + std::string(padLength(seq), padChar(seq)) +
           "\"\n}\n";
}

// Child: saves forever, both ways, until killed. After each pair of saves it tells the
// parent through reports (its sequence number), so every round has new content to lose.
[[noreturn]] void saveForever(const std::string& progressPath, long firstSeq, int reports) {
    kite::setLogSink([](const std::string&) {});
    KeyValueStore* kv = KeyValueStore::get();
    // The order alternates so that both files are often the one being written at the kill.
    for (long seq = firstSeq;; ++seq) {
        if (seq % 2) kite::atomicWriteFile(progressPath, progressJson(seq));
        kv->setInt("seq", static_cast<int>(seq));
        kv->setString("pad", std::string(padLength(seq), padChar(seq)));
        kv->flush();
        if (seq % 2 == 0) kite::atomicWriteFile(progressPath, progressJson(seq));
        if (write(reports, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) _exit(2);
    }
}

// The sequence number of a complete progress file; -1 when the file is not one.
long checkProgress(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("seq") || !doc["seq"].IsInt64() ||
        !doc.HasMember("pad") || !doc["pad"].IsString())
        return -1;
    long seq = static_cast<long>(doc["seq"].GetInt64());
    if (doc["pad"].GetString() != std::string(padLength(seq), padChar(seq))) return -1;
    return seq;
}

// One round: a child running save(fd) is killed right after its n-th report on fd
// (sequence numbers, 8 bytes each), n drawn at random, so the kill comes wherever the child
// is in its next save then; no clock decides it. Returns what it reported before it died.
struct Killed {
    bool started = false;   // it made the n-th report
    bool bySignal = false;  // it was still saving when killed
    long lastReported = -1;
};

Killed killSaverAtRandom(std::mt19937& rng, const std::function<void(int)>& save) {
    std::uniform_int_distribution<int> reports(1, 8);
    Killed k;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return k;
    pid_t pid = fork();
    if (pid < 0) return k;
    if (pid == 0) {
        close(pipeFds[0]);
        save(pipeFds[1]);
        _exit(3);
    }
    close(pipeFds[1]);
    long seq = -1;
    const int n = reports(rng);
    k.started = true;
    for (int i = 0; i < n && k.started; ++i) {
        long s = -1;
        k.started = read(pipeFds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);
        if (k.started) seq = s;
    }
    kill(pid, SIGKILL);
    int status = 0;
    k.bySignal = waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
    for (long s = 0; read(pipeFds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);) seq = s;
    close(pipeFds[0]);
    k.lastReported = seq;
    return k;
}

TEST(CrashSafety, KilledSaversLeaveOldOrNewCompleteFiles) {
    qvtest::TempDir tmp;
    FileUtils::get()->reset();
    FileUtils::get()->setWritablePath(tmp.path());
    KeyValueStore* kv = KeyValueStore::get();
    kv->reset();
    const std::string progress = tmp.file("activegames.json");

    std::vector<std::string> logs;
    kite::setLogSink([&](const std::string& l) { logs.push_back(l); });
    struct Restore {
        ~Restore() {
            kite::setLogSink(nullptr);
            KeyValueStore::get()->reset();
            FileUtils::get()->reset();
        }
    } restore;
    std::mt19937 rng(20240611);

    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        // Each child starts above everything written before, so content older than this
        // round's first save is recognisable.
        long firstSeq = (round + 1) * 1000000L;
        const Killed k = killSaverAtRandom(rng, [&](int ready) { saveForever(progress, firstSeq, ready); });
        ASSERT_TRUE(k.started) << "round " << round << ": the saver stopped reporting its saves";
        ASSERT_TRUE(k.bySignal) << "the saver stopped by itself in round " << round;

        if (FileUtils::exists(progress)) {
            std::string text;
            ASSERT_TRUE(FileUtils::get()->readFile(progress, text));
            long seq = checkProgress(text);
            ASSERT_GE(seq, 0) << "round " << round << ": torn progress file of " << text.size() << " bytes";
            // At least the last save the child reported is there, and nothing older.
            ASSERT_GE(seq, k.lastReported) << "round " << round;
            ASSERT_GE(k.lastReported, firstSeq) << "round " << round;
        } else {
            FAIL() << "round " << round << ": the progress file is missing";
        }

        logs.clear();
        kv->reset();
        if (kv->has("seq")) {
            long seq = kv->getInt("seq");
            ASSERT_EQ(kv->getString("pad"), std::string(padLength(seq), padChar(seq))) << "round " << round;
            ASSERT_GE(seq, k.lastReported) << "round " << round;
        } else {
            FAIL() << "round " << round << ": the settings are missing";
        }
        // A damaged settings file would have been logged and moved aside.
        ASSERT_TRUE(logs.empty()) << logs[0];
    }
}

// Child: saves forever through the disk writer's thread, the settings and then the progress
// file each round, and reports every progress save the writer acknowledged on acks (its
// sequence number, 8 bytes), until killed.
[[noreturn]] void saveForeverOnTheWriter(const std::string& progressPath, long firstSeq, int acks) {
    kite::setLogSink([](const std::string&) {});
    kite::DiskWriter* writer = kite::DiskWriter::get();
    writer->start();
    KeyValueStore* kv = KeyValueStore::get();
    for (long seq = firstSeq;; ++seq) {
        kv->setInt("seq", static_cast<int>(seq));
        kv->setString("pad", std::string(padLength(seq), padChar(seq)));
        kv->flush();
        writer->write(progressPath, progressJson(seq), [acks, seq](bool ok) {
            if (!ok) return;
            long s = seq;
            if (write(acks, &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(2);
        });
        // The main thread goes on as a game does: answers are taken at frame starts, and
        // only a long queue is waited for.
        writer->deliver();
        if (writer->pending() > 6) writer->finish();
    }
}

TEST(CrashSafety, KilledWriterThreadLeavesTheLastAcknowledgedSaveOrLater) {
    ASSERT_FALSE(kite::DiskWriter::get()->isThreaded()) << "the children must start their own writer";
    qvtest::TempDir tmp;
    FileUtils::get()->reset();
    FileUtils::get()->setWritablePath(tmp.path());
    KeyValueStore* kv = KeyValueStore::get();
    kv->reset();
    const std::string progress = tmp.file("leveldata.json");
    std::vector<std::string> logs;
    kite::setLogSink([&](const std::string& l) { logs.push_back(l); });
    struct Restore {
        ~Restore() {
            kite::setLogSink(nullptr);
            KeyValueStore::get()->reset();
            FileUtils::get()->reset();
        }
    } restore;
    std::mt19937 rng(20270103);

    constexpr int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        long firstSeq = (round + 1) * 1000000L;
        const Killed k = killSaverAtRandom(rng, [&](int acks) { saveForeverOnTheWriter(progress, firstSeq, acks); });
        ASSERT_TRUE(k.started) << "round " << round << ": the writer stopped acknowledging saves";
        ASSERT_TRUE(k.bySignal) << "the saver stopped by itself in round " << round;
        // The last acknowledgement the child made before it died.
        const long acked = k.lastReported;

        std::string text;
        ASSERT_TRUE(FileUtils::get()->readFile(progress, text)) << "round " << round << ": no progress file";
        long seq = checkProgress(text);
        ASSERT_GE(seq, 0) << "round " << round << ": torn progress file of " << text.size() << " bytes";
        ASSERT_GE(seq, acked) << "round " << round << ": an acknowledged save was lost";

        logs.clear();
        kv->reset();
        ASSERT_TRUE(kv->has("seq")) << "round " << round << ": the settings are missing";
        long kvSeq = kv->getInt("seq");
        ASSERT_EQ(kv->getString("pad"), std::string(padLength(kvSeq), padChar(kvSeq))) << "round " << round;
        // Written before the acknowledged progress save, in order.
        ASSERT_GE(kvSeq, acked) << "round " << round << ": settings older than an acknowledged save";
        ASSERT_TRUE(logs.empty()) << logs[0];
    }
}

}  // namespace
