// The friend picker as tour entries: the play tab with friends of every first letter, the
// invite tab, a search in progress ("al" typed), the alphabet index used (a jump to M),
// and the challenge-more-friends picker with the play list alone and a lookup that fails
// offline. The lists are put in as
// the Facebook flow leaves them after validation; the tour itself is offline, so the rows
// show the placeholder picture.

#include <string>
#include <vector>

#include "core/Director.h"
#include "core/TextInput.h"
#include "services/KeyValueStore.h"

#include "Classes/Challenge.h"
#include "Classes/QVChallengeOtherFrdsScene.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVGameManager.h"
#include "Classes/QuorvixScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

using qvtour::launchGame;

template <class T>
T* current() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<T*>(running->getChildren().front());
}

void signIn() {
    qvtour::signInTourPlayer("700", "1000123", "Ada Lovelace");
}

const char* const kInstalled[] = {"Alice Moreau", "ALAN Turner", "A", "Albert Kim", "bob", "Carl Jensen",
                                  "Chiara Conti", "Dmitri Volkov", "Emma Stone", "Farah Haddad", "Gus Brown",
                                  "Hana Sato", "Ivo Petrov", "Jon Snow", "Kemal Aydin", "Lea Roux", "Mia Wong",
                                  "Mohammed Ali", "Nia Long", "Olivia Park", "Pia Berg", "Quinn Fox",
                                  "Rui Costa", "Sol Reyes", "Tam Nguyen", "Zoe Adams"};
const char* const kInvitable[] = {"Yusuf Demir", "Wen Li", "Uma Patel", "Vik Rao", "Xia Chen", "Bea Lund"};

kite::StringDict* record(const std::string& name, int id) {
    kite::StringDict* d = kite::StringDict::create();
    d->set("name", name);
    d->set("id", std::to_string(100000 + id));
    return d;
}

// The lists as validation leaves them, then the picker's own continuation.
void deliverFriends(QVFacebookFriendListScreen* picker, bool withInvitable) {
    if (!picker) return;
    int id = 0;
    for (const char* name : kInstalled) picker->installedFriendList.push(record(name, id++));
    if (withInvitable)
        for (const char* name : kInvitable) picker->notInstalledFriendList.push(record(name, id++));
    picker->onCompleteLoadingFriendList();
}

kite::Scene* setUpPicker(const qvtour::Frame& f) {
    QVGameManager* manager = launchGame(f);
    signIn();
    if (manager) {
        manager->friendScreenOrigin = 1;
        manager->friendPickerForChallenge = false;
    }
    replaceScreenWithoutTransition(QVFacebookFriendListScreen::scene());
    return nullptr;
}

// The screen enters at the first frame and asks for its friends at the second; the host
// answers after that.
void settleIn() {
    for (int i = 0; i < 3; ++i) kite::Director::get()->mainLoop(1.0f / 60);
}

void showPlayTab() {
    settleIn();
    deliverFriends(current<QVFacebookFriendListScreen>(), true);
}

void showInviteTab() {
    QVFacebookFriendListScreen* picker = current<QVFacebookFriendListScreen>();
    if (picker && picker->inviteTab) picker->switchTab(picker->inviteTab);
}

void searchForAl() {
    QVFacebookFriendListScreen* picker = current<QVFacebookFriendListScreen>();
    if (!picker || !picker->playTab) return;
    picker->switchTab(picker->playTab);
    picker->startsearch(nullptr);
    kite::TextInputDispatcher* keyboard = kite::Director::get()->getTextInputDispatcher();
    keyboard->dispatchInsertText("a");
    keyboard->dispatchInsertText("l");
}

void jumpToM() {
    QVFacebookFriendListScreen* picker = current<QVFacebookFriendListScreen>();
    if (!picker || !picker->searchField) return;
    kite::TextInputDispatcher* keyboard = kite::Director::get()->getTextInputDispatcher();
    keyboard->dispatchDeleteBackward();
    keyboard->dispatchDeleteBackward();
    picker->searchField->detachWithIME();
    picker->scrollToIndexCh('M');
}

qvtour::Registration pickerEntry({"QVFacebookFriendListScreen",
                                  setUpPicker,
                                  {{"", showPlayTab, 0.5f},
                                   {"invite", showInviteTab, 0.5f},
                                   {"search", searchForAl, 0.5f},
                                   {"index", jumpToM, 0.5f}}});

kite::Scene* setUpChallengePicker(const qvtour::Frame& f) {
    QVGameManager* manager = launchGame(f);
    signIn();
    if (manager) {
        Challenge* played = Challenge::create("800", "Bob", "");
        played->score = 1200;
        manager->setActiveChallenge(played);
        manager->friendScreenOrigin = 0;
        manager->friendPickerForChallenge = true;
    }
    replaceScreenWithoutTransition(QVChallengeOtherFrdsScene::scene());
    return nullptr;
}

void showPlayList() {
    settleIn();
    deliverFriends(current<QVChallengeOtherFrdsScene>(), true);
}

void lookUpAFriend() {
    if (QVChallengeOtherFrdsScene* picker = current<QVChallengeOtherFrdsScene>())
        picker->sendPlayRequestInvitation("100005", "Carl Jensen");
}

qvtour::Registration challengeEntry({"QVChallengeOtherFrdsScene",
                                     setUpChallengePicker,
                                     {{"", showPlayList, 0.5f}, {"offline", lookUpAFriend, 0.5f}}});

}  // namespace
