// A question file: any bytes as a chapter's "<name>Questions.json" load a level's questions
// or leave every slot empty with one log line; nothing of another level or an earlier file
// is kept.

#include <cstdint>
#include <string>

#include "Classes/QVGameManager.h"
#include "fuzz/support/FuzzSupport.h"
#include "services/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    static QVGameManager* manager = [&] {
        // Question files are resources: the writable directory plays the resource root.
        kite::FileUtils::get()->setResourceRoot(env.dir_.path());
        kite::FileUtils::get()->setSearchPaths({});
        return env.manager();
    }();
    check(manager != nullptr, "the manager exists");

    manager->currentChapter = "Fuzz";
    env.putFile("FuzzQuestions.json", qvfuzz::textOf(data, size));
    for (int level : {0, 1, static_cast<int>(size % 12) - 1}) {
        const bool loaded = manager->loadAllQuestionsForLevel(level);
        check(manager->currentLevel == level, "the level asked for is the current one");
        if (!loaded)
            for (const QVGameManager::Questions& q : manager->questions)
                check(q.question.empty() && q.answerA.empty() && q.correctAnswer.empty(), "a failed load leaves nothing");
    }
    env.tidy();
    return 0;
}
