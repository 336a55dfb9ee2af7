#pragma once
// Shared set-up of the quiz, loading and level-completion tests: the game launched on a
// 720 x 1280 frame with the generated content, single-player mode, a chapter and level
// chosen and its questions loaded, and helpers that play the round through its buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Transition.h"
#include "render/Texture.h"

#include "Classes/CommonUtils.h"
#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVQuestionBankScene.h"
#include "game/support/UiTest.h"

namespace qvtest {

class QuizTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(haveGameContent()) << "needs the generated game content (make content)";
        launch(frameSize(), gameResources());
        advance(1);
        ASSERT_NE(manager(), nullptr);
        useLevel("Addition", 4);
    }

    // The phone the game is launched on; layout tests try the other buckets too.
    virtual kite::Size frameSize() const { return kite::Size(720, 1280); }

    static QVGameManager* manager() { return QVGameManager::sharedManager(); }

    // The outline of a node on the window, in design points.
    static kite::Rect windowRect(const kite::Node* node) {
        kite::Size s = node->getContentSize();
        kite::Vec2 a = node->convertToWorldSpace(kite::Vec2(0, 0));
        kite::Vec2 b = node->convertToWorldSpace(kite::Vec2(s.width, s.height));
        return kite::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }
    // Whether two outlines share more than a hairline.
    static bool overlap(const kite::Rect& a, const kite::Rect& b) {
        const float slack = 0.5f;
        return a.minX() + slack < b.maxX() && b.minX() + slack < a.maxX() && a.minY() + slack < b.maxY() &&
               b.minY() + slack < a.maxY();
    }
    static bool inside(const kite::Rect& inner, const kite::Rect& outer) {
        const float slack = 0.5f;
        return inner.minX() + slack >= outer.minX() && inner.maxX() <= outer.maxX() + slack &&
               inner.minY() + slack >= outer.minY() && inner.maxY() <= outer.maxY() + slack;
    }
    static std::string describe(const kite::Rect& r) {
        return "(" + std::to_string(r.minX()) + ", " + std::to_string(r.minY()) + ") - (" + std::to_string(r.maxX()) +
               ", " + std::to_string(r.maxY()) + ")";
    }
    // The banner a phone of this width reports (50 density-independent points high).
    void showBanner() {
        HostEntries::setAdHeight(static_cast<int>(50.0f * frameSize().width / 320.0f + 0.5f));
    }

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
            if (quiz->round().optionText(k) == quiz->round().correctAnswerText()) return k;
        return -1;
    }
    static int wrongButton(const QVQuestionBankScene* quiz) {
        for (int k = 0; k < 4; ++k)
            if (quiz->round().optionText(k) != quiz->round().correctAnswerText()) return k;
        return -1;
    }
    // The record the quiz shows now.
    static const Questions& shownRecord(const QVQuestionBankScene* quiz) {
        return manager()->questions[static_cast<std::size_t>(quiz->round().currentRecord())];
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
