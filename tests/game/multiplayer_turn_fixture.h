#pragma once
// Shared set-up of the multiplayer turn tests: the game launched on a 720 x 1280 frame
// with the generated content, HTTP through the scripted transport (every request recorded
// byte for byte, answers at the next frame), the game server at kGameServer, a player
// signed in (user 700, Facebook id 1000123, "Ada", key K1) and an active challenge against
// user 800 "Bob", in multiplayer mode.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "backends/scripted/ScriptedTransport.h"
#include "core/Director.h"
#include "menu/MenuItem.h"
#include "render/Label.h"
#include "services/KeyValueStore.h"

#include "Classes/BlockingLayers.h"
#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/Dialogs.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "game/support/UiTest.h"

namespace qvtest {

inline constexpr const char* kTurnServer = "http://game.test:8642";
inline constexpr const char* kTurnApiBase = "http://game.test:8642/quorvix/mathapi/api/";

class TurnTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(haveGameContent()) << "needs the generated game content (make content)";
        http_.install();
        launch(kite::Size(720, 1280), gameResources());
        advance(1);
        ASSERT_NE(manager(), nullptr);
        QVSettings::get()->setGameServer(kTurnServer);
        signIn("700", "1000123", "Ada");
        manager()->isMultiplayer = true;
        manager()->randomGame = true;
        Challenge* challenge = Challenge::create("800", "Bob", "");
        manager()->setActiveChallenge(challenge);
        advance(2);
        http_.clear();
        host_.clear();
        clearLog();
    }
    void TearDown() override {
        http_.uninstall();
        UiTest::TearDown();
    }

    static QVGameManager* manager() { return QVGameManager::sharedManager(); }
    static Challenge* challenge() { return manager()->getActiveChallenge(); }
    static kite::KeyValueStore* store() { return kite::KeyValueStore::get(); }
    static void signIn(const std::string& userId, const std::string& facebookId, const std::string& name) {
        store()->setString("userid", userId);
        store()->setString("facebookid", facebookId);
        store()->setString("facebookname", name);
        store()->setString("apiKey", "K1");
    }

    // A new screen of kind T as the running screen, on stage and its entry finished.
    template <class T>
    T* show() {
        kite::Scene* scene = T::scene();
        if (!scene) {
            ADD_FAILURE() << "the screen could not be made";
            return nullptr;
        }
        replaceScreenWithoutTransition(scene);
        advance(2);
        T* s = screen<T>();
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Through a push, a pop or a replace.
    void settle() { advanceSeconds(0.4f); }

    // The six questions of a downloaded game, the first holding an ampersand.
    static void giveQuestions(Challenge* c) {
        for (int i = 0; i < Challenge::kQuestionsPerGame; ++i) {
            Questions& q = c->questions[static_cast<std::size_t>(i)];
            const std::string n = std::to_string(i + 1);
            q.question = i == 0 ? "3 & 4 make?" : "What is " + n + " + " + n + "?";
            q.answerA = std::to_string(2 * (i + 1));
            q.answerB = "x" + n;
            q.answerC = "y" + n;
            q.answerD = "z" + n;
            q.correctAnswer = q.answerA;
            q.imagePath = "";
        }
    }

    // Requests to one endpoint since the last clear, and the address after the API base.
    std::vector<kite::ScriptedTransport::Request> requestsTo(const std::string& endpoint) const {
        std::vector<kite::ScriptedTransport::Request> out;
        for (const auto& r : http_.requests())
            if (r.url.rfind(std::string(kTurnApiBase) + endpoint, 0) == 0) out.push_back(r);
        return out;
    }
    static std::string addressOf(const kite::ScriptedTransport::Request& r) {
        const std::string base = kTurnApiBase;
        return r.url.rfind(base, 0) == 0 ? r.url.substr(base.size()) : r.url;
    }

    // One-button dialogs that are children of node, as "title / message".
    static std::vector<std::string> dialogsOn(kite::Node* node) {
        std::vector<std::string> out;
        for (kite::Node* child : node->getChildren())
            if (auto* d = dynamic_cast<DialogOk*>(child))
                out.push_back(d->titleLabel->getString() + " / " + d->messageLabel->getString());
        return out;
    }
    static DialogOk* dialogOn(kite::Node* node) {
        for (kite::Node* child : node->getChildren())
            if (auto* d = dynamic_cast<DialogOk*>(child)) return d;
        return nullptr;
    }
    // Whether an activity indicator stands on the node (one popping counts as gone).
    static bool indicatorOn(kite::Node* node) {
        ActivtyIndicator* i = ActivtyIndicator::indicatorOf(node);
        return i && i->getNumberOfRunningActions() == 0;
    }

    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const HostCall& c : host_.calls())
            if (c.name == "logFlurryEvent") out.push_back(c.args.at(0));
        return out;
    }
    std::vector<std::vector<std::string>> eventsWithParameters() const {
        std::vector<std::vector<std::string>> out;
        for (const HostCall& c : host_.calls())
            if (c.name == "logFlurryEventWithParameter") out.push_back(c.args);
        return out;
    }

    // The balance in the progress file on disk; -1 without one.
    int savedCoins() const {
        rapidjson::Document doc;
        std::string text = readFile(QVGameManager::kLevelDataFile);
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("coins") || !doc["coins"].IsInt()) return -1;
        return doc["coins"].GetInt();
    }
    // A flag as the settings file on disk holds it (absent reads false).
    bool flagOnDisk(const char* key) const {
        rapidjson::Document doc;
        std::string text = readFile(kite::KeyValueStore::kFileName);
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember(key)) return false;
        return doc[key].IsBool() && doc[key].GetBool();
    }

    // Every label text of the running scene, joined by "|".
    std::string texts() const {
        std::string out;
        for (const std::string& t : harness_->labelTexts()) out += (out.empty() ? "" : "|") + t;
        return out;
    }
    bool hasText(const std::string& t) const { return harness_->findLabel(t) != nullptr; }

    kite::ScriptedTransport http_;
};

}  // namespace qvtest
