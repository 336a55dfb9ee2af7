// Whole games through the game's own requests: two people playing a series, and one person
// playing the bots.

#include <gtest/gtest.h>

#include "Protocol/Query.h"
#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

const rapidjson::Value* gameWith(const rapidjson::Document& d, const std::string& opponent) {
    if (!d.IsObject() || !d.HasMember("games") || !d["games"].IsArray()) return nullptr;
    for (const auto& g : d["games"].GetArray())
        if (opponent == g["userId"].GetString()) return &g;
    return nullptr;
}

std::string str(const rapidjson::Value& v, const char* name) {
    if (!v.IsObject() || !v.HasMember(name)) return "<missing>";
    if (v[name].IsNull()) return "<null>";
    return v[name].IsString() ? v[name].GetString() : "<not text>";
}

// Six questions from getquestions, in the JSON the game writes for its challenge.
std::string configFromQuestions(const Reply& questions) {
    auto d = questions.json();
    std::string out = "{\"Questions\":[";
    bool first = true;
    for (const auto& q : d["questions"].GetArray()) {
        auto s = [&](const char* n) {
            std::string v = q[n].IsString() ? q[n].GetString() : "";
            std::string e;
            for (char c : v) {
                if (c == '"' || c == '\\') e += '\\';
                e += c;
            }
            return "\"" + e + "\"";
        };
        if (!first) out += ",";
        first = false;
        out += "{\"question\":" + s("question") + ",\"Answer_A\":" + s("optionA") + ",\"Answer_B\":" + s("optionB") +
               ",\"Answer_C\":" + s("optionC") + ",\"Answer_D\":" + s("optionD") + ",\"CorrectAnswer\":" + s("answer") +
               ",\"ImagePath\":" + s("image") + "}";
    }
    return out + "]}";
}

}  // namespace

TEST(ServerGameFlow, TwoPlayersPlayASeries) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account alice = signInGuest(s, "Guest_000101");
    Account bob = signInGuest(s, "Guest_000202");
    ASSERT_FALSE(bob.key.empty());

    // Alice asks for a random opponent: the only other player about is Bob.
    Reply random = s.call(EndpointId::Getrandomuser, {alice.key, "any"});
    ASSERT_EQ(random.status, 200) << random.body;
    auto rd = random.json();
    EXPECT_EQ(str(rd["user"], "userId"), bob.userId);
    EXPECT_EQ(str(rd["user"], "name"), "Guest_000202");

    // Questions, her round, the new challenge (with the "&" of a question encoded).
    Reply questions = s.call(EndpointId::Getquestions, {alice.key, "1,2,3,4,5,6,7", "2", "6"});
    ASSERT_EQ(questions.status, 200);
    std::string config = configFromQuestions(questions);
    config.replace(config.find("\"question\":\"") + 12, 0, "Tom & Jerry: ");
    Reply sent = s.call(EndpointId::SubmitchallengeNew,
                        {alice.key, "", bob.userId, bob.userId, "2", "", config, "", "1200", "", "1"});
    ASSERT_EQ(sent.status, 200) << sent.body;
    std::string g1 = sent.member("challengeId");

    // The challenger's list: Bob to move. Bob's list: a new challenge (no previous game).
    auto ad = s.call(EndpointId::Getgames, {alice.key, ""}).json();
    const auto* ag = gameWith(ad, bob.userId);
    ASSERT_NE(ag, nullptr);
    EXPECT_EQ(str(*ag, "turnId"), bob.userId);
    auto bd = s.call(EndpointId::Getgames, {bob.key, ""}).json();
    const auto* bg = gameWith(bd, alice.userId);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(str(*bg, "challengeId"), g1);
    EXPECT_EQ(str(*bg, "previousChallengeId"), "<null>");
    EXPECT_EQ(str(*bg, "turnId"), bob.userId);
    EXPECT_EQ(str(*bg, "name"), "Guest_000101");
    EXPECT_EQ(str(*bg, "userStatus"), "1");
    EXPECT_EQ(str(*bg, "opponentStatus"), "1");
    EXPECT_EQ(str(*bg, "thumbnail").rfind("http", 0), std::string::npos) << "the games list adds the scheme";

    // Alice pokes from the games list; a second poke inside the limit is refused.
    EXPECT_EQ(s.call(EndpointId::PokeLimit, {alice.key, bob.userId, "Guest_000101 just poked you !", "60"}).status, 200);
    Reply again = s.call(EndpointId::PokeLimit, {alice.key, bob.userId, "Guest_000101 just poked you !", "60"});
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.member("msg"), "Poke limit reached");

    // Bob's pending pushes: the new challenge and the one poke, then nothing.
    Reply push = s.get("/sandbox/push?APIKey=" + bob.key);
    auto pd = push.json();
    ASSERT_TRUE(pd["messages"].IsArray()) << push.body;
    ASSERT_EQ(pd["messages"].Size(), 2u) << push.body;
    EXPECT_EQ(str(pd["messages"][0], "kind"), "challenge");
    EXPECT_EQ(str(pd["messages"][0], "challengeId"), g1);
    EXPECT_EQ(str(pd["messages"][1], "text"), "Guest_000101 just poked you !");
    EXPECT_EQ(s.get("/sandbox/push?APIKey=" + bob.key).json()["messages"].Size(), 0u);

    // Bob opens the game and reads it: his turn, Alice's score, her questions as sent.
    EXPECT_EQ(s.call(EndpointId::Playchallenge, {bob.key, g1, alice.userId}).status, 200);
    Reply cur = s.call(EndpointId::Getchallenge, {bob.key, g1});
    auto cd = cur.json();
    const auto& c = cd["challenges"];
    EXPECT_EQ(str(c, "challengeStatus"), "3");
    EXPECT_EQ(str(c, "opponentScore"), "1200");
    EXPECT_EQ(str(c, "categoryId"), "");
    EXPECT_EQ(str(c, "difficultyId"), "2");
    EXPECT_EQ(str(c, "difficultyName"), "Medium");
    std::string decoded = protocol::urlDecode(str(c, "opponentGameConfig"));
    rapidjson::Document qd;
    qd.Parse(decoded.c_str());
    ASSERT_TRUE(qd.IsObject()) << decoded;
    ASSERT_EQ(qd["Questions"].Size(), 6u);
    EXPECT_EQ(std::string(qd["Questions"][0]["question"].GetString()).rfind("Tom & Jerry: ", 0), 0u);

    // Bob answers 900 and claims to have won: the server decides from the stored scores.
    Reply answer = s.call(EndpointId::SubmitchallengeAnswer,
                          {bob.key, g1, alice.userId, bob.userId, "2", "", "900", bob.userId, "1", config, ""});
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.member("wonBy"), alice.userId);
    // A second answer to the same game is refused.
    EXPECT_EQ(s.call(EndpointId::SubmitchallengeAnswer,
                     {bob.key, g1, alice.userId, bob.userId, "2", "", "1500", bob.userId, "1", config, ""})
                  .status,
              409);

    // Both see the finished game; the counts: Alice 1 win, Bob 0.
    ad = s.call(EndpointId::Getgames, {alice.key, ""}).json();
    ag = gameWith(ad, bob.userId);
    ASSERT_NE(ag, nullptr);
    EXPECT_EQ(str(*ag, "challengeStatus"), "1");
    EXPECT_EQ(str(*ag, "win"), "0");   // under the opponent's name: Bob's wins
    EXPECT_EQ(str(*ag, "loss"), "1");  // under her own name: her wins
    EXPECT_EQ(str(*ag, "turnId"), bob.userId) << "the one who answered moves next";
    // A finished game names itself as the last finished game of the pair: the result screen
    // shows its outcome, and the answerer's list does not take it for a new challenge.
    EXPECT_EQ(str(*ag, "previousChallengeId"), g1);
    bd = s.call(EndpointId::Getgames, {bob.key, ""}).json();
    bg = gameWith(bd, alice.userId);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(str(*bg, "win"), "1");
    EXPECT_EQ(str(*bg, "loss"), "0");
    EXPECT_EQ(str(*bg, "turnId"), bob.userId);
    EXPECT_EQ(str(*bg, "previousChallengeId"), g1);
    EXPECT_EQ(str(*bg, "challengeStatus"), "1");
    auto done = s.call(EndpointId::Getchallenge, {bob.key, g1}).json();
    EXPECT_EQ(str(done["challenges"], "challengeStatus"), "1");
    EXPECT_EQ(str(done["challenges"], "previousChallengeId"), g1);
    EXPECT_EQ(str(done["challenges"], "userScore"), "900");
    EXPECT_EQ(str(done["challenges"], "opponentScore"), "1200");

    // Bob starts the next game of the series: its previous game is the one just finished.
    Reply next = s.call(EndpointId::SubmitchallengeNew,
                        {bob.key, "", alice.userId, alice.userId, "1", "4", sampleGameConfig(), "", "300", "", "1"});
    ASSERT_EQ(next.status, 200);
    std::string g2 = next.member("challengeId");
    ad = s.call(EndpointId::Getgames, {alice.key, ""}).json();
    ag = gameWith(ad, bob.userId);
    ASSERT_NE(ag, nullptr);
    EXPECT_EQ(str(*ag, "challengeId"), g2) << "one row per opponent: the latest game";
    EXPECT_EQ(str(*ag, "previousChallengeId"), g1);
    EXPECT_EQ(ad["games"].Size(), 1u);
    // Alice's result screen: the previous game from her side.
    auto prev = s.call(EndpointId::Getchallenge, {alice.key, g1}).json();
    EXPECT_EQ(str(prev["challenges"], "userScore"), "1200");
    EXPECT_EQ(str(prev["challenges"], "opponentScore"), "900");

    // Leaderboards: Alice has the one multiplayer win; single-player totals, best kept.
    auto mr = s.call(EndpointId::Getmultiplayerranking, {bob.key, "", "", "daily", "10"}).json();
    ASSERT_EQ(mr["users"].Size(), 1u);
    EXPECT_EQ(str(mr["users"][0], "userId"), alice.userId);
    EXPECT_EQ(str(mr["users"][0], "totalWins"), "1");
    EXPECT_EQ(str(mr["users"][0], "rank"), "1");
    s.call(EndpointId::Savesingleplayerdetails, {alice.key, "5000"});
    s.call(EndpointId::Savesingleplayerdetails, {alice.key, "3000"});  // lower: kept at 5000
    s.call(EndpointId::Savesingleplayerdetails, {bob.key, "6000"});
    auto sr = s.call(EndpointId::Getsingleplayerranking1, {alice.key, "", "", "monthly"}).json();
    ASSERT_EQ(sr["users"].Size(), 2u);
    EXPECT_EQ(str(sr["users"][0], "userId"), bob.userId);
    EXPECT_EQ(str(sr["users"][1], "score"), "5000");
    EXPECT_EQ(str(sr["users"][1], "rank"), "2");
    EXPECT_NE(s.log().find("\"event\":\"won_by_ignored\""), std::string::npos) << "the false claim is logged";
}

TEST(ServerGameFlow, RankingsAmongFriendsAndTheCallersOwnRow) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    std::vector<Account> players;
    for (int i = 0; i < 5; ++i) {
        players.push_back(signInFacebook(s, std::to_string(1000 + i), "Player " + std::to_string(i)));
        s.call(EndpointId::Savesingleplayerdetails, {players.back().key, std::to_string(1000 * (i + 1))});
    }
    // Global, two rows: the top two, then the caller's own row at its real rank.
    auto top = s.call(EndpointId::Getsingleplayerranking1Limit, {players[0].key, "", "", "", "2"}).json();
    ASSERT_EQ(top["users"].Size(), 3u);
    EXPECT_EQ(str(top["users"][0], "userId"), players[4].userId);
    EXPECT_EQ(str(top["users"][2], "userId"), players[0].userId);
    EXPECT_EQ(str(top["users"][2], "rank"), "5");
    // Friends 1001 and 1003 and the caller 1000 (the form the leaderboard sends).
    auto friends = s.call(EndpointId::Getsingleplayerranking1Limit, {players[0].key, "1001,1003,1000", "", "weekly", "10"}).json();
    ASSERT_EQ(friends["users"].Size(), 3u);
    EXPECT_EQ(str(friends["users"][0], "userId"), players[3].userId);
    EXPECT_EQ(str(friends["users"][1], "userId"), players[1].userId);
    EXPECT_EQ(str(friends["users"][2], "rank"), "3");
    // Friends without accounts only: no ranking.
    Reply none = s.call(EndpointId::Getmultiplayerranking, {players[0].key, "77,88", "", "", "10"});
    EXPECT_EQ(none.member("msg"), "No Ranking Available!!!");
}

TEST(ServerGameFlow, ALonePlayerPlaysTheBots) {
    InProcessServer s({"--bots", "2", "--bot-delay", "30", "--test-control"});
    ASSERT_TRUE(s.started());
    Account me = signInGuest(s, "Guest_000303");
    // Nobody else about: the opponent is a bot.
    Reply random = s.call(EndpointId::Getrandomuser, {me.key, "any"});
    auto rd = random.json();
    std::string bot = str(rd["user"], "userId");
    ASSERT_NE(bot, "<missing>") << random.body;
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT bot FROM users WHERE id = " + bot), 1);
    std::string avatar = str(rd["user"], "facebookThumbnail");
    Reply picture = s.get(avatar.substr(avatar.find('/', 7)));
    EXPECT_EQ(picture.status, 200);

    Reply sent = s.call(EndpointId::SubmitchallengeNew,
                        {me.key, "", bot, bot, "3", "16", sampleGameConfig(), "", "700", "", "1"});
    ASSERT_EQ(sent.status, 200);
    std::string g1 = sent.member("challengeId");

    // Before the delay the bot does nothing; once it has passed, it answers.
    EXPECT_EQ(s.request("POST", "/sandbox/tick").json()["actions"].GetInt(), 0);
    s.request("POST", "/sandbox/clock?advance=29");
    EXPECT_EQ(s.request("POST", "/sandbox/tick").json()["actions"].GetInt(), 0) << "29 s of a 30 s delay";
    s.request("POST", "/sandbox/clock?advance=1");
    EXPECT_EQ(s.request("POST", "/sandbox/tick").json()["actions"].GetInt(), 1) << "30 s";
    auto done = s.call(EndpointId::Getchallenge, {me.key, g1}).json();
    EXPECT_EQ(str(done["challenges"], "challengeStatus"), "1");
    int botScore = std::stoi(str(done["challenges"], "opponentScore"));
    EXPECT_GE(botScore, 0);
    EXPECT_LE(botScore, 1500);

    // After another delay it starts the next game, so the player sees the result and plays.
    s.request("POST", "/sandbox/clock?advance=29");
    EXPECT_EQ(s.request("POST", "/sandbox/tick").json()["actions"].GetInt(), 0);
    s.request("POST", "/sandbox/clock?advance=1");
    EXPECT_EQ(s.request("POST", "/sandbox/tick").json()["actions"].GetInt(), 1);
    EXPECT_EQ(s.request("POST", "/sandbox/tick").json()["actions"].GetInt(), 0) << "only one next game";
    auto list = s.call(EndpointId::Getgames, {me.key, ""}).json();
    const auto* g = gameWith(list, bot);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(str(*g, "previousChallengeId"), g1);
    EXPECT_EQ(str(*g, "turnId"), me.userId);
    std::string g2 = str(*g, "challengeId");
    auto cur = s.call(EndpointId::Getchallenge, {me.key, g2}).json();
    EXPECT_EQ(str(cur["challenges"], "categoryId"), "16");
    EXPECT_EQ(str(cur["challenges"], "difficultyName"), "Hard");
    std::string config = protocol::urlDecode(str(cur["challenges"], "opponentGameConfig"));
    Reply answer = s.call(EndpointId::SubmitchallengeAnswer,
                          {me.key, g2, bot, me.userId, "3", "16", "1500", "", "1", config, ""});
    EXPECT_EQ(answer.status, 200) << answer.body;
}
