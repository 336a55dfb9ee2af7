// Every endpoint's answer: the members the game reads on success, and the message or the
// refusal each failure gets. One server, one prepared world, one table of cases.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Protocol/Query.h"
#include "Server/api/Api.h"
#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

// A member by path: "user.userId", "questions[0].image".
const rapidjson::Value* at(const rapidjson::Value& root, const std::string& path) {
    // Walks the path one step at a time. For "questions[0].image" it steps into the member
    // "questions", then element 0, then the member "image". A failed step returns nullptr. A
    // member whose value is JSON null still returns a pointer, so "missing" and "null" stay
    // distinct for the caller.
    const rapidjson::Value* v = &root;
    std::size_t pos = 0;
    while (pos < path.size()) {
        // Cuts at the next dot or bracket. The name is empty when a bracket directly follows
        // another bracket, as in "a[0][1]", and the member lookup is then skipped.
        std::size_t end = path.find_first_of(".[", pos);
        std::string name = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!name.empty()) {
            // Tests the type first, because rapidjson's HasMember and operator[] by name need an
            // object. A path that runs through a string or null therefore ends in nullptr and not
            // in a failed rapidjson assertion.
            if (!v->IsObject() || !v->HasMember(name.c_str())) return nullptr;
            v = &(*v)[name.c_str()];
        }
        // The last name has no separator after it, so the value just reached is the result.
        if (end == std::string::npos) break;
        if (path[end] == '[') {
            // Expects a closing bracket with a decimal index between the two, as the paths in the
            // table below have.
            std::size_t close = path.find(']', end);
            auto index = static_cast<rapidjson::SizeType>(std::stoul(path.substr(end + 1, close - end - 1)));
            // An index equal to the size is already outside: with six questions, "questions[5]" is
            // found and "questions[6]" gives nullptr. The table uses that pair to pin the exact
            // count.
            if (!v->IsArray() || v->Size() <= index) return nullptr;
            v = &(*v)[index];
            pos = close + 1;
            // Skips the dot after "]" so that the next round starts on a name. A path that ends in
            // "]" leaves pos at the end and the loop stops.
            if (pos < path.size() && path[pos] == '.') ++pos;
        } else {
            pos = end + 1;
        }
    }
    // The pointer leads into the caller's document and is valid only as long as that document
    // lives and is not changed.
    return v;
}

// State shared by the whole table. The cases run against this one server and database, so what an
// earlier row stores is visible to the later ones.
struct World {
    InProcessServer server;
    Account alice, bob, carol;
    std::string game;  // alice -> bob, not yet answered
};

// One row of the table: a request, and what its answer must look like. The request is a function
// so that it is sent when its turn comes, with the keys and ids the World holds by then.
struct Case {
    const char* label;
    std::function<Reply(World&)> send;
    int status;
    // A status other than 200 can still carry JSON: the rows for an invalid key expect 401 with a
    // "msg". So this pointer, not the status, decides how the body is checked.
    const char* msg;  // "msg" expected; nullptr: the answer is a plain-text refusal
    std::vector<std::string> members;  // paths that must exist (string, array or object)
    // Paths that must not exist; a member present with the value null fails too. The default lets
    // most rows leave it out.
    std::vector<std::string> absent = {};
};

// Starts a game and returns its id. The status is not looked at here, so the caller has to check
// the id, as the test does by comparing it with "<missing>".
std::string submitNew(World& w, const Account& from, const Account& to, const std::string& config,
                      const std::string& score) {
    // The values are positional. The opponent's id goes in twice, "2" is the difficulty and "4"
    // the category, and the empty strings keep the later values in their places.
    Reply r = w.server.call(EndpointId::SubmitchallengeNew,
                            {from.key, "", to.userId, to.userId, "2", "4", config, "", score, "", "1"});
    return r.member("challengeId");
}

}  // namespace

// Prepares the World, then sends the rows of the table from top to bottom. Some rows depend on
// their place: the ranking "before any score" must come before the row that saves a total, and
// carol's empty games list before her first challenge.
TEST(ServerEndpoints, EveryAnswerCarriesWhatTheGameReads) {
    World w;
    ASSERT_TRUE(w.server.started());
    // Two guests and one Facebook player. Alice and bob share a game, while carol starts without
    // one, so she can stand for the outsider and for the empty list.
    w.alice = signInGuest(w.server, "Guest_000001");
    w.bob = signInGuest(w.server, "Guest_000002");
    w.carol = signInFacebook(w.server, "100200300", "Carol Lane");
    // Without a key the rows below would be answered as an invalid caller, and their failures
    // would hide the real cause. Stop here instead.
    ASSERT_FALSE(w.alice.key.empty());
    ASSERT_FALSE(w.carol.key.empty());
    // Must stay unanswered through the whole table: the rows that read it, open it or try to
    // answer out of turn count on bob being the one to move.
    w.game = submitNew(w, w.alice, w.bob, sampleGameConfig(), "900");
    ASSERT_NE(w.game, "<missing>");

    // These two are declared before the table because the rows that use them capture them by
    // reference. The other rows need nothing but the World they are given.
    const std::string noKey = "0";
    const std::string unknownKey = "0123456789abcdef0123456789abcdef";
    // The order of the rows is part of the test. Insert a row that stores something only after
    // checking which later rows expect that data to be absent.
    const std::vector<Case> cases = {
        // signin
        {"guest signin", [](World& w) { return w.server.call(EndpointId::SigninGuestAndroid, {"", "", "", "Guest_123456", "", "4711"}); },
         200, "Login successful", {"user.userId", "user.name", "user.APIKey", "user.facebookThumbnail", "user.facebookId"}},
        {"facebook signin", [](World& w) { return w.server.call(EndpointId::SigninFacebook, {"", "555", "Dana Fox", "female", "", "1", w.server.facebookToken("555", "Dana Fox")}); },
         200, "Login successful", {"user.userId", "user.name", "user.APIKey", "user.facebookThumbnail", "user.facebookId"}},
        {"facebook signin without a token", [](World& w) { return w.server.call(EndpointId::SigninFacebook, {"", "100200300", "Carol Lane", "female", "", "1", ""}); },
         403, nullptr, {}},
        {"facebook signin with another player's token", [](World& w) { return w.server.call(EndpointId::SigninFacebook, {"", "100200300", "Dana Fox", "female", "", "1", w.server.facebookToken("555", "Dana Fox")}); },
         403, nullptr, {}},
        {"facebook signin with a broken id", [](World& w) { return w.server.call(EndpointId::SigninFacebook, {"", "55 5", "Dana", "", "", "1", w.server.facebookToken("55 5", "Dana")}); },
         400, nullptr, {}},
        {"signin with a picture that is no web address", [](World& w) { return w.server.call(EndpointId::SigninFacebook, {"", "556", "Dana", "", "file:///etc/passwd", "", w.server.facebookToken("556", "Dana")}); },
         400, nullptr, {}},
        // signout
        {"signout of an unknown key", [&](World& w) { return w.server.call(EndpointId::Signout, {unknownKey}); },
         401, "Invalid APIKey", {}},
        // getgames
        {"getgames with the key 0", [&](World& w) { return w.server.call(EndpointId::Getgames, {noKey, ""}); },
         401, "Invalid APIKey", {}},
        {"getgames with an empty key", [](World& w) { return w.server.call(EndpointId::Getgames, {"", ""}); },
         401, "Invalid APIKey", {}},
        {"getgames with an unknown key", [&](World& w) { return w.server.call(EndpointId::Getgames, {unknownKey, ""}); },
         401, "Invalid APIKey", {}},
        {"getgames with games", [](World& w) { return w.server.call(EndpointId::Getgames, {w.bob.key, ""}); },
         200, "Success",
         {"games[0].challengeId", "games[0].previousChallengeId", "games[0].turnId", "games[0].win", "games[0].loss",
          "games[0].userId", "games[0].name", "games[0].thumbnail", "games[0].challengeStatus", "games[0].userStatus",
          "games[0].opponentStatus", "games[0].modifiedDate", "currentDate"}},
        {"getgames without games", [](World& w) { return w.server.call(EndpointId::Getgames, {w.carol.key, ""}); },
         200, "No Challenge Users", {"users", "currentDate"}, {"games"}},
        // discardchallenge
        {"discard of a malformed id", [](World& w) { return w.server.call(EndpointId::Discardchallenge, {w.bob.key, "12x", w.alice.userId}); },
         400, nullptr, {}},
        {"discard of a game that is not the caller's", [](World& w) { return w.server.call(EndpointId::Discardchallenge, {w.carol.key, w.game, w.alice.userId}); },
         404, nullptr, {}},
        // getrandomuser
        {"random opponent", [](World& w) { return w.server.call(EndpointId::Getrandomuser, {w.alice.key, "any"}); },
         200, "Success", {"user.userId", "user.name", "user.facebookThumbnail"}, {"user.facebookId", "user.APIKey"}},
        // getquestions
        {"questions of a topic", [](World& w) { return w.server.call(EndpointId::Getquestions, {w.alice.key, "16", "1", "6"}); },
         200, "Success",
         {"questions[5].question", "questions[5].optionA", "questions[5].optionB", "questions[5].optionC",
          "questions[5].optionD", "questions[5].answer", "questions[0].category"},
         {"questions[6]"}},
        {"questions of an unknown topic", [](World& w) { return w.server.call(EndpointId::Getquestions, {w.alice.key, "99", "1", "6"}); },
         400, nullptr, {}},
        {"questions of an unknown difficulty", [](World& w) { return w.server.call(EndpointId::Getquestions, {w.alice.key, "4", "4", "6"}); },
         400, nullptr, {}},
        // submitchallenge
        {"new challenge", [](World& w) {
             // 1500 is the highest score accepted for six questions; the next row sends 1501. This
             // is also carol's first game, so the row that expects her games list to be empty has
             // to stay above it.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.bob.userId, w.bob.userId, "1", "5", sampleGameConfig(), "", "1500", "", "1"});
         }, 200, "Challenge submitted", {"challengeId"}},
        {"new challenge scoring more than six questions allow", [](World& w) {
             // One point over the limit, with the rest of the request valid, so that the score
             // alone causes the refusal. Carol has no game with alice until the friend form below
             // creates one.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.alice.userId, w.alice.userId, "1", "5", sampleGameConfig(), "", "1501", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge with a negative score", [](World& w) {
             // The other side of the score range: a value below zero is refused as well.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.alice.userId, w.alice.userId, "1", "5", sampleGameConfig(), "", "-1", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge with five questions", [](World& w) {
             // One question fewer than the six of a normal round. The score of 100 is well within
             // range, so it cannot be the reason for the refusal.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.alice.userId, w.alice.userId, "1", "5", sampleGameConfig(5), "", "100", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge with eleven questions", [](World& w) {
             // Too many entries. Ten are still accepted in the friend form below, when six of them
             // are used.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.alice.userId, w.alice.userId, "1", "5", sampleGameConfig(11), "", "100", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge with an over-long question", [](World& w) {
             // The number of questions is right here; only the text of 401 characters is too long.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.alice.userId, w.alice.userId, "1", "5", sampleGameConfig(6, std::string(401, 'x')), "", "100", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge whose config is not the game's JSON", [](World& w) {
             // Valid JSON with the right key and six entries, but the entries are numbers and not
             // question objects. A check that only counted the entries would let it through.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.alice.userId, w.alice.userId, "1", "5", "{\"Questions\":[1,2,3,4,5,6]}", "", "100", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge of the friend form: six questions and four unused slots", [](World& w) {
             // Ten slots, six of them filled. The unused slots must not count as broken questions,
             // and the score limit of 1500 is the same as for a plain six-question game.
             return w.server.call(EndpointId::SubmitchallengeNewFriend, {w.carol.key, "", w.alice.userId, w.alice.userId, "3", "111", sampleGameConfig(6, "Six?", 4), "", "1500", "", "1"});
         }, 200, "Challenge submitted", {"challengeId"}},
        {"friend form with only five questions used", [](World& w) {
             // Ten slots again, but only five are filled. Together with the row above this shows
             // that the used questions are counted, not the slots.
             return w.server.call(EndpointId::SubmitchallengeNewFriend, {w.carol.key, "", w.alice.userId, w.alice.userId, "3", "111", sampleGameConfig(5, "Five?", 5), "", "100", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge against oneself", [](World& w) {
             // A valid account, but the caller's own: a bad request (400), unlike the unknown
             // opponent in the next row.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", w.carol.userId, w.carol.userId, "1", "5", sampleGameConfig(), "", "100", "", "1"});
         }, 400, nullptr, {}},
        {"new challenge against nobody", [](World& w) {
             // A well-formed id that belongs to no account gives 404, not the 400 of a malformed
             // request.
             return w.server.call(EndpointId::SubmitchallengeNew, {w.carol.key, "", "999999", "999999", "1", "5", sampleGameConfig(), "", "100", "", "1"});
         }, 404, nullptr, {}},
        {"answer by the player who is not to move", [](World& w) {
             // Alice started this game, so bob is to move. The game exists and she takes part in
             // it, hence 409 and not the 404 an outsider gets.
             return w.server.call(EndpointId::SubmitchallengeAnswer, {w.alice.key, w.game, w.bob.userId, w.alice.userId, "2", "4", "100", "", "1", sampleGameConfig(), ""});
         }, 409, nullptr, {}},
        // poke
        {"poke", [](World& w) { return w.server.call(EndpointId::Poke, {w.alice.key, w.bob.userId, "Guest_000001 challenged  you"}); },
         200, "Poke sent", {}},
        {"poke oneself", [](World& w) { return w.server.call(EndpointId::Poke, {w.alice.key, w.alice.userId, "hello"}); },
         400, nullptr, {}},
        {"poke with a limit out of range", [](World& w) { return w.server.call(EndpointId::PokeLimit, {w.carol.key, w.bob.userId, "hi", "-5"}); },
         400, nullptr, {}},
        // getchallenge
        {"the current game", [](World& w) { return w.server.call(EndpointId::Getchallenge, {w.bob.key, w.game}); },
         200, "Success",
         {"challenges.challengeId", "challenges.challengeStatus", "challenges.categoryId", "challenges.difficultyId",
          "challenges.difficultyName", "challenges.opponentScore", "challenges.opponentGameConfig"},
         {"challenges.userScore"}},
        {"no previous game", [](World& w) { return w.server.call(EndpointId::Getchallenge, {w.bob.key, ""}); },
         200, "No challenge", {}, {"challenges"}},
        {"someone else's game", [](World& w) { return w.server.call(EndpointId::Getchallenge, {w.carol.key, w.game}); },
         404, nullptr, {}},
        // playchallenge
        {"open the game", [](World& w) { return w.server.call(EndpointId::Playchallenge, {w.bob.key, w.game, w.alice.userId}); },
         200, "Challenge opened", {}},
        {"open with the wrong opponent", [](World& w) { return w.server.call(EndpointId::Playchallenge, {w.bob.key, w.game, w.carol.userId}); },
         404, nullptr, {}},
        // getfacebookusers
        {"friends with accounts", [](World& w) { return w.server.call(EndpointId::Getfacebookusers, {w.alice.key, "100200300,777,"}); },
         200, "Success", {"facebookIds[0]"}, {"facebookIds[1]"}},
        // getfacebookuserdetails
        {"a friend with an account", [](World& w) { return w.server.call(EndpointId::Getfacebookuserdetails, {"100200300", w.alice.key}); },
         200, "Success", {"user.userId", "user.name", "user.facebookThumbnail"}, {"user.facebookId", "user.APIKey"}},
        {"a friend without one", [](World& w) { return w.server.call(EndpointId::Getfacebookuserdetails, {"424242", w.alice.key}); },
         200, "Facebook user not exists", {}, {"user"}},
        // rankings
        {"single-player ranking before any score", [](World& w) { return w.server.call(EndpointId::Getsingleplayerranking1, {w.alice.key, "", "", "monthly"}); },
         200, "No Ranking Available!!!", {}},
        {"save a total", [](World& w) { return w.server.call(EndpointId::Savesingleplayerdetails, {w.alice.key, "4200"}); },
         200, "Score saved", {}},
        {"save an impossible total", [](World& w) { return w.server.call(EndpointId::Savesingleplayerdetails, {w.alice.key, "400001"}); },
         400, nullptr, {}},
        {"single-player ranking", [](World& w) { return w.server.call(EndpointId::Getsingleplayerranking1Limit, {w.alice.key, "", "", "daily", "10"}); },
         200, "Success", {"users[0].userId", "users[0].rank", "users[0].name", "users[0].score"}},
        {"multiplayer ranking with no games won", [](World& w) { return w.server.call(EndpointId::Getmultiplayerranking, {w.alice.key, "", "", "", "10"}); },
         200, "No Ranking Available!!!", {}},
        {"ranking with an unknown filter", [](World& w) { return w.server.call(EndpointId::Getmultiplayerranking, {w.alice.key, "", "", "yearly", "10"}); },
         400, nullptr, {}},
        {"ranking with a limit of 0", [](World& w) { return w.server.call(EndpointId::Getmultiplayerranking, {w.alice.key, "", "", "", "0"}); },
         400, nullptr, {}},
    };

    // Setup is not repeated between rows. A failed EXPECT lets the loop go on, while a failed
    // ASSERT leaves the test and skips the remaining rows, which might otherwise fail only as a
    // consequence.
    for (const Case& c : cases) {
        // Adds the row's label to each failure message from this round, since the checks below are
        // shared by all rows.
        SCOPED_TRACE(c.label);
        // Taken before each request, because earlier rows may rightly have changed the database.
        std::string before = dbSnapshot(w.server.dbPath());
        Reply r = c.send(w);
        ASSERT_TRUE(r.ok) << "no answer";
        // What the read lane answers must not write (its few threads would wait for commits).
        if (qvs::Api::laneOf(w.server.lastMethod(), w.server.lastTarget()) == qvs::Lane::Read) {
            // The lane is worked out from the request just sent, so the table needs no column for
            // it, and a new row for a reading endpoint gets this check without further work.
            EXPECT_EQ(dbSnapshot(w.server.dbPath()), before) << "a reader changed the database";
        }
        EXPECT_EQ(r.status, c.status) << r.body;
        if (!c.msg) {
            // A refusal is not JSON, so the game takes it as a failed request.
            EXPECT_FALSE(r.isJson()) << r.body;
            // Being something other than JSON is not enough; the refusal must also carry some
            // text.
            EXPECT_FALSE(r.body.empty());
            // The remaining checks read JSON members, which a plain-text refusal does not have.
            continue;
        }
        // Also covers the answers that are JSON without being a success, such as 401 with "Invalid
        // APIKey".
        EXPECT_EQ(r.member("msg"), c.msg) << r.body;
        // Kept in a variable because the pointers that at() returns lead into it.
        auto doc = r.json();
        ASSERT_TRUE(doc.IsObject()) << r.body;
        for (const auto& m : c.members) {
            const rapidjson::Value* v = at(doc, m);
            // Has to be an ASSERT: the next line dereferences the pointer.
            ASSERT_NE(v, nullptr) << m << " missing in " << r.body;
            // Null is accepted because some members are legitimately null, such as
            // previousChallengeId when the pair has no finished game. A bare number or boolean
            // fails, so ids and scores must arrive as strings.
            EXPECT_TRUE(v->IsString() || v->IsArray() || v->IsObject() || v->IsNull()) << m;
        }
        // The member itself must be gone. For a player without games, an empty "games" array would
        // fail here.
        for (const auto& m : c.absent) EXPECT_EQ(at(doc, m), nullptr) << m << " present in " << r.body;
    }
}

// One server row per endpoint the game sends, and only those: routes and metric names come
// from the same table; writers never run on the read lane, and costly reads have their own.
TEST(ServerEndpoints, EveryProtocolEndpointHasOneRoute) {
    // A set, so that several request forms with the same endpoint name count as one route.
    std::set<std::string> names;
    for (const auto& e : protocol::endpoints()) names.emplace(e.name);
    std::set<std::string> metrics;
    // insert() reports false in "second" when the name is already there, which exposes a route
    // listed twice.
    for (const auto& m : qvs::Api::metricNames()) EXPECT_TRUE(metrics.insert(m).second) << m << " twice";
    // Checks one direction: each name the game sends must be among the metrics. A metric without a
    // matching endpoint is not reported here.
    for (const auto& n : names) EXPECT_TRUE(metrics.count(n)) << n << " has no route";
    const std::string api(protocol::kApiPath);
    // The endpoints that change stored data. Add a new writing endpoint here, or nothing in this
    // test notices when it lands on another lane.
    for (const char* writer : {"signin", "signout", "discardchallenge", "submitchallenge", "poke", "playchallenge",
                               "savesingleplayerdetails"}) {
        // The method comes from the protocol table because the lane depends on it: the same path
        // with the wrong method can be put on another lane, as the first two rows further down
        // show.
        const auto* e = protocol::findEndpoint(writer);
        // Stops before the pointer is used below; a misspelt name in the list ends up here.
        ASSERT_NE(e, nullptr) << writer;
        // The query string is attached on purpose: the lane must be found from the path even when
        // parameters follow it.
        EXPECT_EQ(qvs::Api::laneOf(e->method == protocol::Method::Post ? "POST" : "GET", api + writer + "?a=b"),
                  qvs::Lane::Write)
            << writer;
    }
    using qvs::Lane;
    // Single requests with the lane each must get. The HTTP method alone does not settle it: there
    // are GET requests here on each of the three lanes. A path without a route goes to the read
    // lane.
    const struct {
        const char* method;
        std::string target;
        Lane lane;
    } lanes[] = {
        {"POST", api + "getfacebookusers?APIKey=k", Lane::Costly},
        {"GET", api + "getfacebookusers?APIKey=k", Lane::Read},  // the wrong method: answered 405 at once
        {"GET", api + "getsingleplayerranking1?APIKey=k&filter=monthly", Lane::Costly},
        {"GET", api + "getmultiplayerranking?APIKey=k", Lane::Costly},
        {"GET", api + "getgames?APIKey=k", Lane::Read},
        {"GET", api + "getchallenge?APIKey=k", Lane::Read},
        {"GET", api + "shape.png", Lane::Read},
        {"GET", "/player7/picture?width=200", Lane::Costly},
        {"GET", "/games/init?game_id=quorvix_quest", Lane::Read},
        {"GET", "/healthz", Lane::Write},
        {"GET", "/sandbox/push?APIKey=k", Lane::Write},  // it takes the messages
        {"POST", "/sandbox/clock?advance=1", Lane::Write},
        {"GET", "/no/such/path", Lane::Read},
    };
    for (const auto& l : lanes) EXPECT_EQ(qvs::Api::laneOf(l.method, l.target), l.lane) << l.method << " " << l.target;
}

// Asks for questions by category and difficulty, and checks the chapter, the number, the answer
// and the picture of what comes back.
TEST(ServerEndpoints, QuestionsFollowTheCategoryRules) {
    InProcessServer s;
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000010");
    // The two ids are sent as they stand; chapter is the text that each returned question must
    // carry as its category.
    struct Row {
        const char* categoryId;
        const char* difficultyId;
        const char* chapter;
    };
    // The whole list selects the chapter, not its single ids: "4" alone means Addition, although 4
    // is also part of the first mixed bag. The rows together use the difficulties 1, 2 and 3.
    const Row rows[] = {
        {"1,2,3,4,5,6,7", "1", "MixBag1"},      // the first mixed bag
        {"8,9,10,11,12,13,14,15", "3", "MixBag2"},  // the second
        {"4", "2", "Addition"},
        {"16", "3", "Geometry"},
        {"20", "1", "Measurement"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.categoryId);
        Reply r = s.call(EndpointId::Getquestions, {a.key, row.categoryId, row.difficultyId, "6"});
        // An ASSERT, since the lines below read "questions" without checking that it is there,
        // which rapidjson does not allow for a missing member.
        ASSERT_EQ(r.status, 200) << r.body;
        auto d = r.json();
        ASSERT_TRUE(d["questions"].IsArray());
        ASSERT_EQ(d["questions"].Size(), 6u);
        // Text and picture together identify a question. Two geometry questions may share their
        // wording and differ only in the picture, and they still count as two.
        std::set<std::pair<std::string, std::string>> texts;
        for (const auto& q : d["questions"].GetArray()) {
            // The answer names the chapter, not the numeric id that was asked for.
            EXPECT_EQ(std::string(q["category"].GetString()), row.chapter);
            std::string answer = q["answer"].GetString();
            // The answer is the full text of one option, not a letter or an index, so it must
            // match one of the four exactly.
            bool among = answer == q["optionA"].GetString() || answer == q["optionB"].GetString() ||
                         answer == q["optionC"].GetString() || answer == q["optionD"].GetString();
            EXPECT_TRUE(among) << answer;
            // A question without a picture has null here; an empty string is not accepted in its
            // place.
            EXPECT_TRUE(q["image"].IsNull() || (q["image"].IsString() && q["image"].GetStringLength() > 0));
            // Null becomes an empty string to form the pair. It cannot be confused with a real
            // picture, whose name was just required to be non-empty.
            texts.emplace(q["question"].GetString(), q["image"].IsString() ? q["image"].GetString() : "");
        }
        // A repeated question adds nothing to the set: six questions with one pair of duplicates
        // would give 5.
        EXPECT_EQ(texts.size(), 6u) << "six different questions";
    }
    // Geometry questions come with their pictures, which the API base also serves.
    Reply g = s.call(EndpointId::Getquestions, {a.key, "16", "1", "6"});
    auto d = g.json();
    // Ends up as the last picture found. It stays empty when no question has one, and the check
    // below then stops the test before a request without a file name is sent.
    std::string picture;
    for (const auto& q : d["questions"].GetArray())
        if (q["image"].IsString()) picture = q["image"].GetString();
    ASSERT_FALSE(picture.empty());
    // The image value is relative, so the API base goes in front of it.
    Reply png = s.get(std::string(protocol::kApiPath) + picture);
    EXPECT_EQ(png.status, 200);
    // A PNG file starts with a byte that is not text, followed by the letters "PNG", so the
    // comparison begins at index 1. This shows that the body is the picture itself and not an
    // error page sent with status 200.
    EXPECT_EQ(png.body.substr(1, 3), "PNG");
}
