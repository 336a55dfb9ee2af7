#pragma once
// A UI test with the game launched headless on the generated content, the game server at a
// test address and a signed-in player, with the scripted transport, the host and the log
// emptied of what the launch did. The online screens' fixtures build on it.

#include <gtest/gtest.h>

#include <string>

#include "services/KeyValueStore.h"

#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "game/support/UiTest.h"

namespace qvtest {

class SignedInUiTest : public UiTest {
protected:
    SignedInUiTest(std::string server, std::string key) : server_(std::move(server)), key_(std::move(key)) {}

    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(haveGameContent()) << "needs the generated game content (make content)";
        launch(frame(), gameResources());
        advance(1);
        QVSettings::get()->setGameServer(server_);
        signIn("700", "1000123", "Ada", key_);
        ASSERT_NE(manager(), nullptr);
        advance(2);  // the start-up request has failed and is done
        http_.clear();
        host_.clear();
        clearLog();
    }

    // The window the game is launched in; the layout tests ask for other shapes.
    virtual kite::Size frame() const { return kite::Size(720, 1280); }

    static QVGameManager* manager() { return QVGameManager::sharedManager(); }
    static kite::KeyValueStore* store() { return kite::KeyValueStore::get(); }

    static void signIn(const std::string& userId, const std::string& facebookId, const std::string& name,
                       const std::string& key) {
        store()->setString("userid", userId);
        store()->setString("facebookid", facebookId);
        store()->setString("facebookname", name);
        store()->setString("apiKey", key);
    }
    struct Identity {
        std::string userId, facebookId, name, key, url;
        bool operator==(const Identity&) const = default;
    };
    static Identity identity() {
        return {store()->getString("userid", "0"), store()->getString("facebookid"),
                store()->getString("facebookname"), store()->getString("apiKey", "0"),
                store()->getString("facebookUrl")};
    }

private:
    std::string server_, key_;
};

}  // namespace qvtest
