/*
 * Builds the record of one game against an opponent and turns its questions into the JSON sent
 * with a turn. Both create calls hand back an autoreleased object, so a caller that keeps one must
 * retain it.
 */
#include "Classes/Challenge.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Classes/QVLog.h"

Challenge* Challenge::create() {
    auto* c = new Challenge();
    c->autorelease();
    return c;
}

Challenge* Challenge::create(const std::string& userId, const std::string& name, const std::string& thumbnail) {
    auto* c = new Challenge();
    // init takes the picture before the name, the reverse of create; all three are strings, so a
    // swap would compile unnoticed.
    if (!c->init(userId, thumbnail, name)) {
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
    auto member = [&writer](const char* name, const std::string& value) {
        writer.Key(name);
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    writer.Key("Questions");
    writer.StartArray();
    // The smaller bound keeps the index inside the array: count 6 writes six entries, 12 writes
    // only ten, and 0 leaves an empty Questions array.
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
