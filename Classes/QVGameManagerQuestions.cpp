// QVGameManager: loading a single-player level's questions from the chapter's question
// file "<internal name>Questions.json" in the resources:
//   { "Levels": [ { "Questions": [ { "question": ..., "Answer-A": ..., "Answer-B": ...,
//       "Answer-C": ..., "Answer-D": ..., "CorrectAnswer": ..., "ImagePath": ... }, ... ] },
//     ... ] }

#include <rapidjson/document.h>

#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "services/FileUtils.h"

namespace {

// Gives "" both for an absent member and for one that is not a string, so callers cannot tell
// these from a stored empty text. The object passed in must be a JSON object, as FindMember
// requires one.
std::string stringMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

// Needs currentChapter set first, as it names the file; level counts from 0. True means a question
// list was found, even a short or empty one. On false every slot is blank, yet currentLevel has
// already moved to the new level.
bool QVGameManager::loadAllQuestionsForLevel(int level) {
    currentLevel = level;
    // Every slot starts empty, so nothing of an earlier level can be played by mistake.
    for (Questions& q : questions) q = Questions{};

    const std::string fileName = currentChapter + "Questions.json";
    auto* files = kite::FileUtils::get();
    std::string path = files->fullPathForFilename(fileName);
    std::string text;
    if (path.empty() || !files->readFile(path, text)) {
        QVLOG("question file %s not found", fileName.c_str());
        return false;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());  // deep nesting cannot exhaust the stack
    // An empty file ends here too: RapidJSON reports an empty document as a parse error.
    if (doc.HasParseError() || !doc.IsObject()) {
        QVLOG("question file %s does not parse", fileName.c_str());
        return false;
    }
    auto levels = doc.FindMember("Levels");
    // The array test must come before Size(), which is valid on arrays only. With 10 stored
    // levels, 9 is the last one accepted.
    if (levels == doc.MemberEnd() || !levels->value.IsArray() || level < 0 ||
        static_cast<rapidjson::SizeType>(level) >= levels->value.Size()) {
        QVLOG("question file %s has no level %d", fileName.c_str(), level);
        return false;
    }
    const rapidjson::Value& entry = levels->value[static_cast<rapidjson::SizeType>(level)];
    // Points into doc, so it is good only while doc lives; the slots get copies of the texts.
    const rapidjson::Value* list = nullptr;
    if (entry.IsObject()) {
        auto it = entry.FindMember("Questions");
        if (it != entry.MemberEnd() && it->value.IsArray()) list = &it->value;
    }
    if (!list) {
        QVLOG("question file %s: level %d has no question list", fileName.c_str(), level);
        return false;
    }

    const rapidjson::Value& items = *list;
    rapidjson::SizeType count = items.Size();
    // Surplus questions are left out; with too few, the remaining slots stay blank.
    rapidjson::SizeType used = count < static_cast<rapidjson::SizeType>(kQuestionsPerLevel)
                                   ? count
                                   : static_cast<rapidjson::SizeType>(kQuestionsPerLevel);
    int broken = 0;
    for (rapidjson::SizeType i = 0; i < used; ++i) {
        const rapidjson::Value& item = items[i];
        if (!item.IsObject()) {
            // The slot of an unusable item stays blank and later items do not move up: if item 2
            // is a number, item 3 still fills questions[3].
            ++broken;
            continue;
        }
        Questions& q = questions[i];
        q.question = stringMember(item, "question");
        q.answerA = stringMember(item, "Answer-A");
        q.answerB = stringMember(item, "Answer-B");
        q.answerC = stringMember(item, "Answer-C");
        q.answerD = stringMember(item, "Answer-D");
        q.correctAnswer = stringMember(item, "CorrectAnswer");
        q.imagePath = stringMember(item, "ImagePath");
    }
    // Only logged. An object lacking some members is not counted as unusable; its texts are just
    // "".
    if (count != static_cast<rapidjson::SizeType>(kQuestionsPerLevel) || broken > 0)
        QVLOG("question file %s: level %d has %u questions (%d unusable); %d are needed", fileName.c_str(),
              level, static_cast<unsigned>(count), broken, kQuestionsPerLevel);
    return true;
}
