/*
 * Turns multiplayer games and kept turns into JSON text and back. The decoders read all required
 * members into locals first and test the reader's ok() once, so a broken answer neither yields a
 * record nor changes an existing one. The question list written by gameConfigJson uses the same
 * member names that fromChallengeAnswer looks up after URL-decoding the opponent's configuration.
 * Kept turns make the same round trip through toJson and fromJson, which also checks the shape of
 * the id that makeTurnUid produces.
 */
#include "Classes/Challenge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Classes/QVGameUtility.h"
#include "Classes/QVLog.h"

// Bypasses init, so the texts stay empty and the scores 0 until the caller or fromChallengeAnswer
// fills them.
Challenge* Challenge::create() {
    auto* c = new Challenge();
    c->autorelease();
    return c;
}

Challenge* Challenge::create(const std::string& userId, const std::string& name, const std::string& thumbnail) {
    auto* c = new Challenge();
    // init takes the picture before the name, the reverse of this function's own parameters. All
    // three are strings, so a swapped pair would still compile.
    if (!c->init(userId, thumbnail, name)) {
        // The object is not in the autorelease pool yet, so a failed init has to give up the
        // creation reference here.
        c->release();
        return nullptr;
    }
    c->autorelease();
    return c;
}

bool Challenge::init(const std::string& id, const std::string& picture, const std::string& opponentName) {
    userId = id;
    thumbnail = picture;
    name = opponentName;
    QVLOG(" userid is %s name is %s", userId.c_str(), name.c_str());
    return true;
}

std::string Challenge::gameConfigJson(std::size_t count) const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Passing the size explicitly keeps a text whole even when it contains a zero byte.
    auto member = [&writer](const char* name, const std::string& value) {
        writer.Key(name);
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    writer.Key("Questions");
    writer.StartArray();
    // The count is held to the array's 10 slots: asking for 6 writes six, asking for 20 writes
    // ten. Slots that were never filled are still written, with empty texts.
    for (std::size_t i = 0; i < std::min(count, questions.size()); ++i) {
        const Questions& q = questions[i];
        writer.StartObject();
        member("question", q.question);
        member("Answer_A", q.answerA);
        member("Answer_B", q.answerB);
        member("Answer_C", q.answerC);
        member("Answer_D", q.answerD);
        member("CorrectAnswer", q.correctAnswer);
        member("ImagePath", q.imagePath);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {

// A score text as a number, truncated toward zero and held within int: the server's text
// may read as 1e300 or nan, whose conversion to int is undefined.
int scoreOfText(const std::string& text) {
    // Text that does not start with a number reads as 0, so "" and "abc" both score 0, while "7.9"
    // ends up as 7 and "-7.9" as -7.
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isnan(v)) return 0;
    // Both limits are exact as doubles, and they are tested before the cast, so the cast only sees
    // values that fit an int.
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

Challenge* Challenge::fromGamesRow(const rapidjson::Value& row, long long& modifiedDate) {
    // The reader remembers a failure, so the members can be read one after another and checked
    // together at the end.
    QVJsonReader g(row);
    // Everything read before anything is made: a broken entry gives no record at all.
    const std::string challengeId = g.string("challengeId");
    const std::optional<std::string> previous = g.optString("previousChallengeId");
    // Absent and null are accepted for a first game; a value that is present but not a string,
    // such as a number, rejects the whole row.
    if (g.has("previousChallengeId") && !g.isNull("previousChallengeId") && !previous) g.fail();
    const std::string turnId = g.string("turnId");
    const std::string win = g.string("win");
    const std::string loss = g.string("loss");
    const std::string userId = g.string("userId");
    const std::string name = g.string("name");
    const std::string thumbnail = g.string("thumbnail");
    const std::string challengeStatus = g.string("challengeStatus");
    const std::string userStatus = g.string("userStatus");
    const std::string opponentStatus = g.string("opponentStatus");
    long long modified = 0;
    // A date that does not parse counts as a broken member, just like a missing one.
    if (!parseSeconds(g.string("modifiedDate"), modified)) g.fail();
    if (!g.ok()) {
        QVLOG("a game of the games answer lacks one of its members");
        return nullptr;
    }
    Challenge* c = Challenge::create(userId, name, thumbnail);
    if (!c) return nullptr;
    c->challengeId = challengeId;
    c->previousChallengeId = previous.value_or("");
    c->turnId = turnId;
    c->win = win;
    c->loss = loss;
    c->challengeStatus = challengeStatus;
    c->userStatus = userStatus;
    c->opponentStatus = opponentStatus;
    // Written only on success: after a null result the caller's variable still holds its old
    // value.
    modifiedDate = modified;
    return c;
}

bool Challenge::fromChallengeAnswer(const rapidjson::Value& document) {
    QVJsonReader answer(document);
    QVJsonReader game = answer.object("challenges");
    const std::string id = game.string("challengeId");
    const std::string status = game.string("challengeStatus");
    const std::string category = game.string("categoryId");
    const std::string difficulty = game.string("difficultyId");
    const std::string difficultyText = game.string("difficultyName");
    const std::string opponentScoreText = game.string("opponentScore");
    const std::string config = game.string("opponentGameConfig");
    // The members were read through the nested reader, but the test is on the outer one: it relies
    // on nested failures being reported there. No field of this record has been assigned before
    // this point.
    if (!answer.ok()) return false;

    // The opponent's questions, as far as they can be read: at most the record's slots.
    rapidjson::Document parsed;
    // The configuration arrives as URL-encoded text inside a JSON string, so it needs decoding
    // before it can be parsed as JSON of its own.
    const std::string decoded = urlDecode(config);
    parsed.Parse<rapidjson::kParseIterativeFlag>(decoded.c_str(), decoded.size());  // any depth, no recursion
    // This reader is separate from the answer's. An unreadable configuration therefore leaves the
    // list empty and the function still returns true with the ids, status and score filled in.
    QVJsonReader list = QVJsonReader(parsed).array("Questions");
    challengeId = id;
    challengeStatus = status;
    categoryId = category;
    difficultyId = difficulty;
    difficultyName = difficultyText;
    opponentScore = scoreOfText(opponentScoreText);
    // A list of 12 is cut to the record's 10 slots; a list of 3 fills slots 0 to 2 and leaves the
    // others untouched.
    const std::size_t count = std::min<std::size_t>(list.size(), kQuestionCount);
    for (std::size_t i = 0; i < count; ++i) {
        QVJsonReader q = list.at(i);
        Questions& record = questions[i];
        // A missing member becomes an empty text instead of dropping the question, so question i
        // here stays question i of the opponent's list.
        record.question = q.optString("question").value_or("");
        record.answerA = q.optString("Answer_A").value_or("");
        record.answerB = q.optString("Answer_B").value_or("");
        record.answerC = q.optString("Answer_C").value_or("");
        record.answerD = q.optString("Answer_D").value_or("");
        record.correctAnswer = q.optString("CorrectAnswer").value_or("");
        record.imagePath = q.optString("ImagePath").value_or("");
    }
    if (count == 0) QVLOG("the opponent's game configuration holds no questions");
    return true;
}

// ---- Kept turns ------------------------------------------------------------------

std::string KeptTurn::makeTurnUid() {
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string uid;
    uid.reserve(32);
    for (int word = 0; word < 4; ++word) {
        // Each word supplies eight hexadecimal digits, lowest four bits first: 0x1234abcd appends
        // "dcba4321". Four words give the 32 characters that fromJson insists on.
        std::uint32_t bits = source();
        for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) uid += kHex[bits & 0xf];
    }
    return uid;
}

std::string KeptTurn::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto member = [&writer](const char* name, const std::string& value) {
        writer.Key(name);
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    // The member names and types must match fromJson: answer as a boolean, both scores as
    // integers, the rest as strings. A change on one side only makes turns that are already stored
    // unreadable.
    writer.StartObject();
    member("turnUid", turnUid);
    member("playerId", playerId);
    writer.Key("answer");
    writer.Bool(answer);
    member("challengeId", challengeId);
    member("opponentUserId", opponentUserId);
    member("difficultyId", difficultyId);
    member("categoryId", categoryId);
    member("gameConfig", gameConfig);
    member("wonBy", wonBy);
    writer.Key("score");
    writer.Int(score);
    writer.Key("opponentScore");
    writer.Int(opponentScore);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<KeptTurn> KeptTurn::fromJson(const rapidjson::Value& doc) {
    // FindMember below may only be called on an object, so other values are turned away first.
    if (!doc.IsObject()) return std::nullopt;
    QVJsonReader r(doc);
    KeptTurn t;
    t.turnUid = r.string("turnUid");
    t.playerId = r.string("playerId");
    t.challengeId = r.string("challengeId");
    t.opponentUserId = r.string("opponentUserId");
    t.difficultyId = r.string("difficultyId");
    t.categoryId = r.string("categoryId");
    t.gameConfig = r.string("gameConfig");
    t.wonBy = r.string("wonBy");
    t.score = r.integer("score");
    t.opponentScore = r.integer("opponentScore");
    auto answer = doc.FindMember("answer");
    // A missing or non-boolean answer is recorded as a failure of the same reader, so the single
    // check below covers it too.
    if (answer == doc.MemberEnd() || !answer->value.IsBool()) r.fail();
    else t.answer = answer->value.GetBool();
    // Matches what makeTurnUid produces: an id of 31 characters or one with an uppercase "A" is
    // refused.
    const bool uidShape = t.turnUid.size() == 32 &&
                          t.turnUid.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!r.ok() || !uidShape) return std::nullopt;
    return t;
}
