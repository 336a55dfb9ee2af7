/*
 * Turns a game's questions into JSON text and back. parseGameConfig accepts one exact shape, drops
 * unused slots and gives a reason when it refuses; writeGameConfig produces that shape from
 * questions already chosen and does not check them. Both take the member names from one table, so
 * reading and writing stay in step.
 */
#include "Server/game/GameConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Server/Text.h"
#include "Server/game/Rules.h"

namespace qvs {

namespace {

// The order matters: both functions index their v by it, with 0 the question, 1 to 4 the answers,
// 5 the correct answer and 6 the picture.
const char* const kMembers[7] = {"question", "Answer_A", "Answer_B", "Answer_C", "Answer_D", "CorrectAnswer", "ImagePath"};

// Keeps the name to a single path component by refusing both kinds of slash. An empty name passes,
// so a question may come without a picture.
bool imageNameOk(std::string_view s) {
    if (s.size() > kMaxImageName) return false;
    if (s == "." || s == "..") return false;
    for (char c : s)
        if (c == '/' || c == '\\') return false;
    return true;
}

}  // namespace

// A refusal can come after some questions were already added to out, so out counts only when the
// result is true. reason is written only on false.
bool parseGameConfig(std::string_view json, std::vector<GameQuestion>& out, std::string& reason) {
    out.clear();
    rapidjson::Document doc;
    // Iterative parsing: deeply nested input cannot exhaust the stack.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        reason = "gameConfig is not JSON";
        return false;
    }
    // The tests rely on this order: MemberCount needs an object, and doc["Questions"] needs the
    // member to exist.
    if (!doc.IsObject() || doc.MemberCount() != 1 || !doc.HasMember("Questions") || !doc["Questions"].IsArray()) {
        reason = "gameConfig must be an object with one member, Questions";
        return false;
    }
    const auto& qs = doc["Questions"];
    // Counts slots, blank ones included; the questions that remain are counted again at the end.
    if (qs.Size() < static_cast<rapidjson::SizeType>(kMinGameQuestions) ||
        qs.Size() > static_cast<rapidjson::SizeType>(kMaxGameQuestions)) {
        reason = "gameConfig must hold six to ten questions";
        return false;
    }
    for (const auto& q : qs.GetArray()) {
        // Seven members in all, with each of the seven names found below, leaves no room for an
        // unknown or repeated one.
        if (!q.IsObject() || q.MemberCount() != 7) {
            reason = "a question must be an object with exactly seven members";
            return false;
        }
        std::string v[7];
        for (int i = 0; i < 7; ++i) {
            auto it = q.FindMember(kMembers[i]);
            if (it == q.MemberEnd() || !it->value.IsString()) {
                reason = std::string("a question lacks the text member ") + kMembers[i];
                return false;
            }
            v[i].assign(it->value.GetString(), it->value.GetStringLength());
            std::size_t limit = i == 0 ? kMaxQuestionText : i == 6 ? kMaxImageName : kMaxAnswerText;
            if (v[i].size() > limit || !isCleanUtf8(v[i])) {
                reason = std::string("question member ") + kMembers[i] + " is too long or not clean text";
                return false;
            }
        }
        // Runs after the member checks, so even an unused slot must have all seven members as
        // text.
        bool blank = true;
        for (const auto& text : v) blank = blank && text.empty();
        if (blank) continue;  // an unused slot: the friend form always sends ten
        if (v[0].empty() || v[1].empty() || v[2].empty() || v[3].empty() || v[4].empty()) {
            reason = "a question has an empty text";
            return false;
        }
        // Compared byte for byte: "12" does not match "12 ".
        if (v[5] != v[1] && v[5] != v[2] && v[5] != v[3] && v[5] != v[4]) {
            reason = "a question's CorrectAnswer is none of its answers";
            return false;
        }
        if (!imageNameOk(v[6])) {
            reason = "a question's ImagePath is not a picture name";
            return false;
        }
        out.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    }
    // Ten slots with five blank pass the first count but leave five questions, and are refused
    // here.
    if (out.size() < static_cast<std::size_t>(kMinGameQuestions)) {
        reason = "gameConfig must hold at least six questions";
        return false;
    }
    return true;
}

std::string writeGameConfig(const std::vector<GameQuestion>& questions) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    auto str = [&](const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("Questions");
    w.StartArray();
    for (const auto& q : questions) {
        w.StartObject();
        // Pointers in the order of kMembers, so each text lands under its own name without being
        // copied first.
        const std::string* v[7] = {&q.question, &q.a, &q.b, &q.c, &q.d, &q.correct, &q.image};
        for (int i = 0; i < 7; ++i) {
            w.Key(kMembers[i]);
            str(*v[i]);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

}  // namespace qvs
