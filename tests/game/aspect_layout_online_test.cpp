// The online screens whole and usable at every frame shape, as aspect_layout_test checks the
// others: the multiplayer hub with games listed and with its new-game pop-up, the ranking
// with rows and with its Facebook pop-up, the friend picker on both tabs with its alphabet
// index, and the challenge-more-friends picker. The screens' own fixtures bring them into
// each state (scripted server answers, friend lists delivered as the host does), launched
// in the frame of the case with the banner a phone of that width reports.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Classes/MenuItems.h"
#include "Classes/QVGameModeScene.h"
#include "game/aspect_layout.h"
#include "game/friend_picker_fixture.h"
#include "game/rank_fixture.h"

using namespace kite;
using namespace qvtest;
using layout::Frame;

namespace {

// Names across the alphabet, enough to scroll and for the index to work.
Friends friends(const std::string& idPrefix, std::initializer_list<const char*> names) {
    // Ids count from 1 in the order given, so friends("p", {"Abe", "Ann"}) yields p1 and p2.
    Friends out;
    int n = 0;
    for (const char* name : names) out.push_back({name, idPrefix + std::to_string(++n)});
    return out;
}
// These 22 friends get p1 to p22 and the 12 below get i1 to i12. The ids never clash, and the
// different counts let a size check tell which list a tab shows.
const Friends kInstalled = friends("p", {"Abe", "Ann", "Bea", "Cal", "Dan", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jon",
                                         "Kim", "Lea", "Max", "Ned", "Oda", "Pia", "Rex", "Sam", "Tom", "Uma", "Zoe"});
const Friends kInvitable = friends("i", {"Ada Byron", "Bo Diddley", "Cy Young", "Di Fox", "Ed Wood", "Flo Jo",
                                         "Gil Ray", "Hu Li", "Ike Eze", "Jo March", "Ky Lo", "Lu Xun"});

// One game of each kind a row can show.
std::vector<PolledGame> gamesOfEveryKind() {
    // Fields left out keep their defaults. A turnId equal to the row's own userId, as in 43 and
    // 43, makes it the opponent's turn; the other rows carry 700.
    return {
        PolledGame{.userId = "41", .turnId = "700", .name = "Ann"},                        // the player's turn
        PolledGame{.userId = "42", .turnId = "700", .previous = "null", .name = "Bea"},    // a new challenge
        PolledGame{.userId = "43", .turnId = "43", .name = "Cal"},                         // the opponent's turn
        PolledGame{.userId = "44", .turnId = "700", .opponentStatus = "0", .name = "Dan"}, // they declined
        PolledGame{.userId = "45", .turnId = "700", .userStatus = "0", .name = "Eve"},     // the player declined
        PolledGame{.userId = "46", .turnId = "700", .name = "Fay"},
    };
}

// ---- The hub and the friend pickers --------------------------------------------------------

class HubLayout;
// The pointer to member needs HubLayout declared first, while the class itself needs this type as
// its parameter, hence the forward declaration above.
struct HubCase {
    const char* name;
    // Puts the screen in its state; the subtree looked at (the screen, or a dialog on it).
    Node* (HubLayout::*open)();
    Frame frame;
};
// gtest finds this overload by the argument's namespace and prints, say, "hub, games list at
// 720x960" for a failing case instead of the struct's raw bytes.
void PrintTo(const HubCase& c, std::ostream* os) { *os << c.name << " at " << c.frame.width << "x" << c.frame.height; }

// The methods that open a state return the root to check, or nullptr when the screen did not come
// up. They return a value, so they cannot use ASSERT_ macros; the test body asserts on the result
// instead.
class HubLayout : public PickerTest, public ::testing::WithParamInterface<HubCase> {
public:
    Size frame() const override { return layout::frameSize(GetParam().frame); }
    void SetUp() override {
        PickerTest::SetUp();
        // This runs before the test body opens a screen, so the layout can take the banner into
        // account. A frame 720 wide reports 113: 50 * 720 / 320 is 112.5, plus 0.5, cut to an int.
        layout::reportPhoneBanner(GetParam().frame);
    }

    Node* gamesList() {
        // The answer must be in place before the hub opens and asks for its games.
        http_.on("/api/getgames", {200, gamesAnswer(gamesOfEveryKind())});
        QVMultiPlayerScene* hub = openHub();
        if (!hub) return nullptr;
        settle();
        EXPECT_GE(cells().size(), 3u) << "too few rows in view to look at";
        return hub;
    }
    Node* newGamePopup() {
        QVMultiPlayerScene* hub = openHub();
        if (!hub) return nullptr;
        settle();
        harness_->tap(hub->newGameButton);
        advanceSeconds(0.5f);
        // Returning the pop-up rather than the hub limits the check to its own buttons and leaves
        // out the top bar rule. If the tap opened nothing, this is null and the test fails there.
        return hub->newGamePopup.get();
    }
    Node* playTab() {
        QVFacebookFriendListScreen* picker = pickerWith(kInvitable, kInstalled);
        if (!picker) return nullptr;
        // A count of 22 shows that the installed friends are listed, not the 12 invitable ones.
        EXPECT_EQ(shown(picker).size(), kInstalled.size());
        return picker;
    }
    Node* inviteTab() {
        QVFacebookFriendListScreen* picker = pickerWith(kInvitable, kInstalled);
        if (!picker) return nullptr;
        harness_->tap(picker->inviteTab);
        advanceSeconds(0.5f);
        // The flag and the count of 12 together prove that the tap switched tabs; otherwise the
        // play tab would be checked a second time unnoticed.
        EXPECT_FALSE(picker->playTabSelected);
        EXPECT_EQ(shown(picker).size(), kInvitable.size());
        return picker;
    }
    Node* challengePicker() {
        replaceScreenWithoutTransition(QVGameModeScene::scene());
        advance(2);
        QVChallengeOtherFrdsScene* picker = openChallengePicker();
        if (!picker) return nullptr;
        // The lists are delivered once the picker is open, and the count below confirms that it
        // took the installed ones.
        deliver(kInvitable, kInstalled);
        EXPECT_EQ(shown(picker).size(), kInstalled.size());
        return picker;
    }
};

// The names end up in the test names, where punctuation turns into underscores, so they must still
// differ after that.
const std::pair<const char*, Node* (HubLayout::*)()> kHubScreens[] = {
    {"hub, games list", &HubLayout::gamesList},
    {"hub, new-game pop-up", &HubLayout::newGamePopup},
    {"friend picker, play tab", &HubLayout::playTab},
    {"friend picker, invite tab", &HubLayout::inviteTab},
    {"challenge more friends", &HubLayout::challengePicker},
};

TEST_P(HubLayout, EveryButtonIsInsideTheFrameAndTappable) {
    Node* root = (this->*GetParam().open)();
    ASSERT_NE(root, nullptr) << harness_->dumpTree();
    // The this-> is needed: the new variable is already in scope in its own initializer and would
    // hide the fixture's screen method.
    auto* screen = this->screen<QuorvixScene>();
    ASSERT_NE(screen, nullptr);
    // Without a count above zero, a state with no visible button would pass with nothing checked.
    EXPECT_GT(layout::checkButtons(*harness_, screen, root), 0) << harness_->dumpTree(root);
}

// Five states in six frames make 30 cases.
std::vector<HubCase> hubCases() {
    std::vector<HubCase> cases;
    for (const auto& [name, open] : kHubScreens)
        for (const Frame& f : layout::kFrames) cases.push_back({name, open, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, HubLayout, ::testing::ValuesIn(hubCases()),
                         [](const ::testing::TestParamInfo<HubCase>& info) {
                             // "hub, games list" at 720x960 becomes hub__games_list_720x960.
                             return layout::caseName(info.param.name, info.param.frame);
                         });

// ---- The ranking ---------------------------------------------------------------------------

class RankLayout;
// A separate type from HubCase, because a pointer to member belongs to one class.
struct RankCase {
    const char* name;
    Node* (RankLayout::*open)();
    Frame frame;
};
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name << " at " << c.frame.width << "x" << c.frame.height; }

class RankLayout : public RankTest, public ::testing::WithParamInterface<RankCase> {
public:
    Size frame() const override { return layout::frameSize(GetParam().frame); }
    void SetUp() override {
        RankTest::SetUp();
        layout::reportPhoneBanner(GetParam().frame);
    }

    static std::vector<RankRow> rows() {
        std::vector<RankRow> out;
        // Runs from 101, 1, Player 1, 4990 to 130, 30, Player 30, 4700, so the last value falls as
        // the place number grows.
        for (int i = 1; i <= 30; ++i)
            out.push_back({std::to_string(100 + i), std::to_string(i), "Player " + std::to_string(i),
                           std::to_string(5000 - 10 * i)});
        return out;
    }
    Node* ranking() {
        http_.on("ranking", {200, usersAnswer(rows())});
        QVRankScene* s = openRanking();
        if (!s) return nullptr;
        settle();
        advanceSeconds(0.5f);
        EXPECT_FALSE(shownRows(s).empty());
        return s;
    }
    Node* multiplayerRanking() {
        // The same rows under the "totalWins" field, paired with the true passed to openRanking
        // below.
        http_.on("ranking", {200, usersAnswer(rows(), "totalWins")});
        QVRankScene* s = openRanking(true);
        if (!s) return nullptr;
        settle();
        advanceSeconds(0.5f);
        EXPECT_FALSE(shownRows(s).empty());
        return s;
    }
    Node* facebookPopup() {
        // The sign-in comes before the screen opens, so the ranking starts with a signed-in
        // player.
        signIn("700", "0", "Ada", kRankKey);
        http_.on("ranking", {200, usersAnswer(rows())});
        QVRankScene* s = openRanking();
        if (!s) return nullptr;
        settle();
        // The ranking is settled first, so the tap lands on a screen at rest; the waits after it
        // let the pop-up come to rest before its buttons are measured.
        harness_->tap(s->friendsButton);
        settle();
        advanceSeconds(0.5f);
        return s->facebookPopup;
    }
};

const std::pair<const char*, Node* (RankLayout::*)()> kRankScreens[] = {
    {"ranking", &RankLayout::ranking},
    {"multiplayer ranking", &RankLayout::multiplayerRanking},
    {"ranking, Facebook pop-up", &RankLayout::facebookPopup},
};

TEST_P(RankLayout, EveryButtonIsInsideTheFrameAndTappable) {
    Node* root = (this->*GetParam().open)();
    ASSERT_NE(root, nullptr) << harness_->dumpTree();
    auto* screen = this->screen<QuorvixScene>();
    ASSERT_NE(screen, nullptr);
    EXPECT_GT(layout::checkButtons(*harness_, screen, root), 0) << harness_->dumpTree(root);
}

// Three states in six frames make 18 cases.
std::vector<RankCase> rankCases() {
    std::vector<RankCase> cases;
    for (const auto& [name, open] : kRankScreens)
        for (const Frame& f : layout::kFrames) cases.push_back({name, open, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, RankLayout, ::testing::ValuesIn(rankCases()),
                         [](const ::testing::TestParamInfo<RankCase>& info) {
                             return layout::caseName(info.param.name, info.param.frame);
                         });

}  // namespace
