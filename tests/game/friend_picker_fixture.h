#pragma once
// Shared set-up of the friend picker tests: the hub's fixture (the game launched headless
// with the generated content, a signed-in player, the scripted transport, the recording
// host offering Facebook) plus helpers that open the real picker, deliver friend lists as
// the host does (through the host entries, by the handle the picker gave), answer the
// server's validation and read what the table shows. Frames are stepped by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/TextInput.h"

#include "Classes/FacebookFriendCell.h"
#include "Classes/HostEntries.h"
#include "Classes/QVChallengeOtherFrdsScene.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "game/multiplayer_hub_fixture.h"

namespace qvtest {

struct Friend {
    std::string name, id;
};
using Friends = std::vector<Friend>;
using Names = std::vector<std::string>;

class PickerTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        host_.facebookAvailable = true;
        // The poll that follows every loaded list: no games unless a test says otherwise.
        http_.on("/api/getgames", {200, gamesAnswer({})});
    }

    // A picker opened by the hub (it returns to a new hub), on stage, its friend list asked for.
    QVFacebookFriendListScreen* openPicker() {
        manager()->friendScreenOrigin = 1;
        manager()->friendPickerForChallenge = false;
        replaceScreenWithoutTransition(QVFacebookFriendListScreen::scene());
        advance(2);
        return screen<QVFacebookFriendListScreen>();
    }
    // The challenge-more-friends picker over a screen it goes back to.
    QVChallengeOtherFrdsScene* openChallengePicker() {
        manager()->friendScreenOrigin = 0;
        manager()->friendPickerForChallenge = true;
        pushScreen(QVChallengeOtherFrdsScene::scene());
        advanceSeconds(0.4f);
        return screen<QVChallengeOtherFrdsScene>();
    }

    // The handle of the last host call of that name.
    std::int64_t handleOf(const std::string& call) const {
        for (auto it = host_.calls().rbegin(); it != host_.calls().rend(); ++it)
            if (it->name == call) return std::stoll(it->args.at(0));
        ADD_FAILURE() << "no " << call << " call";
        return 0;
    }

    // The host's lists for the last friend-list request, then the server's confirmation of
    // every installed friend (or of `confirmed` when given), until the list has loaded.
    void deliver(const Friends& invitable, const Friends& installed) {
        std::vector<std::string> ids;
        for (const Friend& f : installed) ids.push_back(f.id);
        deliver(invitable, installed, ids);
    }
    void deliver(const Friends& invitable, const Friends& installed, const std::vector<std::string>& confirmed) {
        std::string answer = R"({"facebookIds":[)";
        for (std::size_t i = 0; i < confirmed.size(); ++i) {
            if (i) answer += ',';
            answer += '"';
            answer += confirmed[i];
            answer += '"';
        }
        answer += "]}";
        http_.on("/api/getfacebookusers", {200, answer});
        std::vector<std::string> names1, ids1, names2, ids2;
        for (const Friend& f : invitable) {
            names1.push_back(f.name);
            ids1.push_back(f.id);
        }
        for (const Friend& f : installed) {
            names2.push_back(f.name);
            ids2.push_back(f.id);
        }
        HostEntries::addFriendsList(names1, ids1, names2, ids2, handleOf("fetchFriendsList"));
        advance(1);  // the validation goes out at the next frame
        settle();
        advanceSeconds(0.3f);  // the indicator has faded out and no longer takes touches
    }
    // Picker opened and its lists loaded.
    QVFacebookFriendListScreen* pickerWith(const Friends& invitable, const Friends& installed) {
        QVFacebookFriendListScreen* picker = openPicker();
        if (!picker) return nullptr;
        deliver(invitable, installed);
        http_.clear();
        host_.clear();
        return picker;
    }

    // The names of displayedFriends, in order.
    static Names shown(const QVFacebookFriendListScreen* picker) {
        Names out;
        for (const auto& record : picker->displayedFriends) out.push_back(record->get("name"));
        return out;
    }
    static Names namesOf(const kite::Array<kite::StringDict>& records) {
        Names out;
        for (const auto& record : records) out.push_back(record->get("name"));
        return out;
    }
    // The rows the table has in view, top first.
    static std::vector<FacebookFriendCell*> rows(const QVFacebookFriendListScreen* picker) {
        std::vector<FacebookFriendCell*> out;
        for (const auto& c : picker->table->usedCells())
            if (auto* cell = dynamic_cast<FacebookFriendCell*>(c.get())) out.push_back(cell);
        return out;
    }
    static FacebookFriendCell* rowOf(const QVFacebookFriendListScreen* picker, const std::string& name) {
        for (FacebookFriendCell* cell : rows(picker))
            if (cell->friendName == name) return cell;
        return nullptr;
    }
    // The name of the row at the top of the table's view.
    static std::string topRow(const QVFacebookFriendListScreen* picker) {
        unsigned first = 0, last = 0;
        if (!picker->table->visibleRange(picker->table->getContentOffset(), first, last)) return "";
        if (first >= picker->displayedFriends.size()) return "";
        return picker->displayedFriends[first]->get("name");
    }

    // Keys as the keyboard sends them to the field that has it.
    static kite::TextInputDispatcher* keyboard() { return kite::Director::get()->getTextInputDispatcher(); }
    static void type(const std::string& text) {
        for (char c : text) keyboard()->dispatchInsertText(std::string(1, c));
    }
    static void backspace() { keyboard()->dispatchDeleteBackward(); }

    // The index letter's button.
    kite::Node* letter(char c) const {
        for (kite::Node* item : harness_->findAll<kite::MenuItemLabel>())
            if (item->getTag() == c) return item;
        return nullptr;
    }

    std::vector<std::string> hostCalls(const std::string& name) const {
        std::vector<std::string> out;
        for (const HostCall& c : host_.calls())
            if (c.name == name) out.push_back(c.args.empty() ? "" : c.args.at(0));
        return out;
    }
    static std::string lookupAnswer(const std::string& userId, const std::string& name,
                                    const std::string& thumbnail = "pics.test/f.png") {
        return R"({"msg":"Success","user":{"userId":")" + userId + R"(","name":")" + name +
               R"(","facebookThumbnail":")" + thumbnail + R"("}})";
    }
};

}  // namespace qvtest
