// The log stays bounded whatever clients send: client text is cut, and a warning repeated
// in a loop is paced.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "Server/Log.h"
#include "server/InProcess.h"
#include "server/ServerProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

std::vector<std::string> linesWith(const std::string& log, const std::string& part) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (line.find(part) != std::string::npos) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The pacing's clock held still, moved by hand.
struct HeldPaceClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    HeldPaceClock() {
        qvs::log::setPaceClock([this] { return now; });
    }
    ~HeldPaceClock() { qvs::log::setPaceClock(nullptr); }
};

TEST(ServerLog, ClientTextIsCutAndARepeatedWarningIsPaced) {
    HeldPaceClock clock;
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started()) << s.log();
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    const std::string config = sampleGameConfig();
    std::size_t answered = 0;
    for (int i = 0; i < 200; ++i) {
        std::string game = s.call(EndpointId::SubmitchallengeNew,
                                  {a.key, "", b.userId, b.userId, "2", "4", config, "", "300", "", "1"})
                               .member("challengeId");
        // Each answer claims a winner of 60,000 bytes, which the server ignores and logs.
        Reply r = s.call(EndpointId::SubmitchallengeAnswer,
                         {b.key, game, a.userId, b.userId, "2", "4", "100", std::string(60000, '9'), "1", "", ""});
        if (r.status == 200) ++answered;
    }
    ASSERT_EQ(answered, 200u);
    auto lines = linesWith(s.log(), "\"event\":\"won_by_ignored\"");
    EXPECT_EQ(lines.size(), 20u) << "200 warnings at one instant: the burst";
    for (const auto& l : lines) {
        EXPECT_LT(l.size(), 600u);
        EXPECT_NE(l.find("...[cut]"), std::string::npos);
    }
    // A second on, five more may come; the first says how many were held back.
    clock.now += std::chrono::seconds(1);
    for (int i = 0; i < 10; ++i) qvs::log::warn("won_by_ignored", {{"claimed", "x"}});
    lines = linesWith(s.log(), "\"event\":\"won_by_ignored\"");
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_NE(lines[20].find("\"held_back\":180"), std::string::npos) << lines[20];
    // Another event is not held back by this one.
    qvs::log::warn("another_event", {{"n", 1}});
    EXPECT_EQ(linesWith(s.log(), "another_event").size(), 1u);
}

TEST(ServerLog, ACutNeverSplitsACharacter) {
    HeldPaceClock clock;
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    std::string text;
    for (int i = 0; i < 200; ++i) text += "\xc3\xa9";  // é, two bytes each
    qvs::log::warn("cut_check", {{"text", "x" + text}});  // the cut falls inside an é
    auto lines = linesWith(s.log(), "cut_check");
    ASSERT_EQ(lines.size(), 1u);
    auto d = Reply{true, 200, {}, lines[0]}.json();
    ASSERT_TRUE(d.IsObject()) << lines[0];
    std::string kept = d["text"].GetString();
    EXPECT_EQ(kept, "x" + text.substr(0, 254) + "...[cut]");
}

}  // namespace
