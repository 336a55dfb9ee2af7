#pragma once
// Shared set-up of the quiz, loading and level-completion tests: the game launched on a
// 720 x 1280 frame with the generated content, single-player mode, a chapter and level
// chosen and its questions loaded, and helpers that play the round through its buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Transition.h"
#include "render/Texture.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVQuestionBankScene.h"
#include "game/support/UiTest.h"

namespace qvtest {

class QuizTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!haveGameContent()) GTEST_SKIP() << "needs the generated game content (cmake --build <dir> --target content)";
        launch(kite::Size(720, 1280), gameResources());
        advance(1);
        ASSERT_NE(manager(), nullptr);
        useLevel("Addition", 4);
    }

    static QVGameManager* manager() { return QVGameManager::sharedManager(); }

    // Single player, chapter `chapter`, 0-based `level`, its questions loaded.
    void useLevel(const std::string& chapter, int level) {
        manager()->isMultiplayer = false;
        manager()->currentChapter = chapter;
        ASSERT_TRUE(manager()->loadAllQuestionsForLevel(level));
    }

    // Every one of the 15 records made from `make(i)`.
    template <class F>
    void setQuestions(F make) {
        for (int i = 0; i < QVGameManager::kQuestionsPerLevel; ++i)
            manager()->questions[static_cast<std::size_t>(i)] = make(i);
    }

    // A new quiz as the running screen, entered and one frame on stage.
    QVQuestionBankScene* startQuiz() {
        kite::Scene* scene = QVQuestionBankScene::scene();
        if (!scene) {
            ADD_FAILURE() << "the quiz could not be made";
            return nullptr;
        }
        replaceScreenWithoutTransition(scene);
        advance(2);
        auto* quiz = screen<QVQuestionBankScene>();
        EXPECT_NE(quiz, nullptr);
        host_.clear();
        return quiz;
    }

    // Index 0..3 of the button showing the correct answer, or -1.
    static int correctButton(const QVQuestionBankScene* quiz) {
        for (int k = 0; k < 4; ++k)
            if (quiz->optionTexts[static_cast<std::size_t>(k)] == quiz->correctAnswerText) return k;
        return -1;
    }
    static int wrongButton(const QVQuestionBankScene* quiz) {
        for (int k = 0; k < 4; ++k)
            if (quiz->optionTexts[static_cast<std::size_t>(k)] != quiz->correctAnswerText) return k;
        return -1;
    }
    void tapAnswer(QVQuestionBankScene* quiz, int k) {
        ASSERT_GE(k, 0);
        harness_->tap(quiz->answerButtons[static_cast<std::size_t>(k)]);
    }
    // The picture a button shows now.
    static std::string pictureOf(kite::MenuItemImage* button) {
        auto* sprite = dynamic_cast<kite::Sprite*>(button->getNormalImage());
        if (!sprite || !sprite->getTexture()) return "";
        const std::string& path = sprite->getTexture()->getPath();
        std::size_t cut = path.find("questionBank/");
        return cut == std::string::npos ? path : path.substr(cut);
    }

    // Arguments of every logFlurryEventWithParameter call named `event`.
    std::vector<std::vector<std::string>> eventsNamed(const std::string& event) const {
        std::vector<std::vector<std::string>> out;
        for (const HostCall& c : host_.calls())
            if (c.name == "logFlurryEventWithParameter" && !c.args.empty() && c.args[0] == event) out.push_back(c.args);
        return out;
    }
    // Names of the plain logFlurryEvent calls.
    std::vector<std::string> plainEvents() const {
        std::vector<std::string> out;
        for (const HostCall& c : host_.calls())
            if (c.name == "logFlurryEvent") out.push_back(c.args.at(0));
        return out;
    }

    // Frames of 1/60 s until done() holds, at most maxSeconds of game time; done()'s value.
    template <class F>
    bool advanceUntil(F done, float maxSeconds) {
        for (int frames = static_cast<int>(maxSeconds * 60); frames > 0 && !done(); --frames) advance(1);
        return done();
    }

    bool transitionRunning() const { return kite::Director::get()->getRunningScene()->isTransition(); }
    // Lets a replaceScreen fade run out.
    void finishTransition() { advanceSeconds(kReplaceFadeSeconds + 0.05f); }
};

}  // namespace qvtest
