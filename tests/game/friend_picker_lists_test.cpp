// The friend picker's lists on the real screen: the lists as the host and the server give
// them, sorted; the tabs; the prefix search typed into the field; the alphabet index.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/CommonUtils.h"
#include "game/friend_picker_fixture.h"

using namespace kite;
using namespace qvtest;

namespace {

using FriendPicker = PickerTest;

// Checks how the friend picker orders, filters and scrolls its lists, first through the bare
// sorting and prefix rules and then on the real screen. Lists come in through the host entry and
// the server's confirmation, are sorted, and feed the table through displayedFriends, which the
// tabs and the search field refill. Most tests start from pickerWith(), which loads the lists and
// clears the recorded calls; those that look at the loading itself use openPicker() and deliver().
// The index tests shrink the table to two rows, so that a short list can scroll.
TEST(FriendPickerRules, SortIsByteWiseAndPrefixIgnoresCase) {
    StringDict alice, carl, bob, ann;
    alice.set("name", "Alice");
    carl.set("name", "Carl");
    bob.set("name", "bob");
    ann.set("name", "Ann");
    EXPECT_TRUE(sort_list_callback(&alice, &carl));
    // Upper-case letters sort before all lower-case ones: 'C' is 67 and 'b' is 98, so Carl
    // precedes bob.
    EXPECT_TRUE(sort_list_callback(&carl, &bob));
    EXPECT_FALSE(sort_list_callback(&bob, &alice));
    // An entry is not before itself, which a strict ordering for a standard sort requires.
    EXPECT_FALSE(sort_list_callback(&ann, &ann));

    struct Case {
        const char* name;
        const char* text;
        bool matches;
    };
    // The comparison stops at the end of the shorter string. "A" therefore matches "al", "Al"
    // matches "alice", and an empty name or text matches everything, while "Alfred" fails "alx" at
    // its third letter.
    const Case cases[] = {
        {"Alice", "al", true}, {"ALAN", "al", true}, {"A", "al", true},   {"Bob", "al", false},
        {"", "al", true},      {"Bob", "", true},    {"alice", "ALI", true}, {"Alfred", "alx", false},
        {"Al", "alice", true}, {"Zed", "z", true},   {"Ozzy", "z", false},
    };
    for (const Case& c : cases) EXPECT_EQ(prefixMatches(c.name, c.text), c.matches) << c.name << " / " << c.text;
}

TEST_F(FriendPicker, ListsArriveSortedOnThePlayTab) {
    QVFacebookFriendListScreen* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(hostCalls("fetchFriendsList").size(), 1u);
    // Before the host answers, the picker covers itself with the loading indicator.
    ASSERT_NE(indicatorOn(picker), nullptr);
    EXPECT_EQ(indicatorOn(picker)->indicatorLabel->getString(), "Loading friend list..");

    // Both lists arrive unsorted and with mixed case, so each shows the byte order: Yann before
    // zoe, and bob after Carl.
    deliver({{"zoe", "n1"}, {"Yann", "n2"}}, {{"bob", "b1"}, {"Alice", "a1"}, {"Carl", "c1"}});
    EXPECT_EQ(shown(picker), (Names{"Alice", "Carl", "bob"}));
    EXPECT_EQ(namesOf(picker->notInstalledFriendList), (Names{"Yann", "zoe"}));
    EXPECT_TRUE(picker->playTabSelected);
    EXPECT_TRUE(picker->playHighlight->isVisible());
    EXPECT_FALSE(picker->inviteHighlight->isVisible());
    EXPECT_EQ(indicatorOn(picker), nullptr);
    // The table shows them in that order, and the game knows the installed friends.
    std::vector<std::string> inView;
    // Reads the cells themselves, since a correct displayedFriends does not prove that the table
    // was reloaded.
    for (FacebookFriendCell* row : rows(picker)) inView.push_back(row->friendName);
    EXPECT_EQ(inView, (Names{"Alice", "Carl", "bob"}));
    EXPECT_EQ(namesOf(manager()->friends), (Names{"Alice", "Carl", "bob"}));
    // The loaded list is followed by a poll of the player's games.
    EXPECT_EQ(sentTo("getgames").size(), 1u);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(FriendPicker, RowsShowNamePictureAndTheirTab) {
    QVFacebookFriendListScreen* picker = pickerWith({{"Nia", "n1"}}, {{"Ian", "i1"}});
    ASSERT_NE(picker, nullptr);
    FacebookFriendCell* row = rowOf(picker, "Ian");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isInvite);
    // The row keeps a pointer to its picker.
    EXPECT_EQ(row->ownerScreen, picker);
    EXPECT_EQ(row->friendId, "i1");
    EXPECT_EQ(row->nameLabel->getString(), "Ian");
    EXPECT_TRUE(endsWith(pictureOf(row->rowPicture), FacebookFriendCell::kRowPicture));
    EXPECT_EQ(row->getContentSize(), row->rowPicture->getContentSize());
    ASSERT_NE(row->profilePicture, nullptr);
    EXPECT_TRUE(endsWith(pictureOf(row->profilePicture), "GameProgressscene/img_thumb.png"));
    // Rows are 50 narrower than the background and 135 high; the index tests size their table by
    // that height.
    EXPECT_EQ(picker->cellSizeForTable(picker->table),
              Size(picker->background->getContentSize().width - 50, 135));

    harness_->tap(picker->inviteTab);
    advance(1);
    // The same cell class serves both tabs, and isInvite tells which list a row belongs to.
    ASSERT_NE(rowOf(picker, "Nia"), nullptr);
    EXPECT_TRUE(rowOf(picker, "Nia")->isInvite);
}

TEST_F(FriendPicker, TabsSwitchListsAndLogOnlyRealSwitches) {
    QVFacebookFriendListScreen* picker = pickerWith({{"Nia", "n1"}, {"Abe", "n2"}}, {{"Ian", "i1"}});
    ASSERT_NE(picker, nullptr);
    harness_->tap(picker->inviteTab);
    advance(1);
    EXPECT_FALSE(picker->playTabSelected);
    EXPECT_EQ(shown(picker), (Names{"Abe", "Nia"}));
    EXPECT_FALSE(picker->playHighlight->isVisible());
    EXPECT_TRUE(picker->inviteHighlight->isVisible());
    harness_->tap(picker->inviteTab);  // already there: the list again, no event
    advance(1);
    EXPECT_EQ(shown(picker), (Names{"Abe", "Nia"}));
    harness_->tap(picker->playTab);
    advance(1);
    EXPECT_TRUE(picker->playTabSelected);
    EXPECT_EQ(shown(picker), (Names{"Ian"}));
    // Three taps but two events, because the second tap on the invite tab changed nothing.
    EXPECT_EQ(events(), (std::vector<std::string>{"FB Opponent - Invite", "FB Opponent - Play"}));
    EXPECT_EQ(picker->playTab->getTag(), tagFromName("play"));
    EXPECT_EQ(picker->inviteTab->getTag(), tagFromName("invite"));
}

TEST_F(FriendPicker, NoInstalledFriendOpensTheInviteTabAndNoFriendAtAllSaysSo) {
    QVFacebookFriendListScreen* picker = pickerWith({{"Nia", "n1"}}, {});
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->playTabSelected);
    EXPECT_TRUE(picker->inviteHighlight->isVisible());
    EXPECT_EQ(shown(picker), (Names{"Nia"}));
    EXPECT_TRUE(dialogs().empty());

    // The server confirms none of the two: both become invitable, the play tab is empty.
    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // The empty third argument is the server's confirmation. The host calls both friends
    // installed, but the server's word decides, so they move to the invite list and that tab
    // opens.
    deliver({}, {{"Ian", "i1"}, {"Iva", "i2"}}, {});
    EXPECT_FALSE(picker->playTabSelected);
    EXPECT_EQ(shown(picker), (Names{"Ian", "Iva"}));

    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    deliver({}, {});
    EXPECT_TRUE(shown(picker).empty());
    // The dialog appears only when both lists are empty; with someone left to invite, the first
    // part expects none.
    EXPECT_EQ(dialogs(), (std::vector<std::string>{" / You dont have friends! @20"}));
}

// ---- Search -------------------------------------------------------------------------------

TEST_F(FriendPicker, TypingFiltersByPrefixAndDeletingWidensAgain) {
    QVFacebookFriendListScreen* picker =
        pickerWith({{"Alma", "n1"}}, {{"Bob", "b1"}, {"Alice", "a1"}, {"ALAN", "a2"}, {"A", "a3"}, {"Carl", "c1"}});
    ASSERT_NE(picker, nullptr);
    harness_->tap(picker->searchBar);
    ASSERT_TRUE(picker->searchField->isAttachedWithIME());
    // The placeholder is emptied once the field has the keyboard.
    EXPECT_EQ(picker->searchField->getPlaceholder(), "");
    type("a");
    // 'L' sorts before 'l', so ALAN comes ahead of Alice although the search itself ignores case.
    EXPECT_EQ(shown(picker), (Names{"A", "ALAN", "Alice"}));
    type("l");
    EXPECT_EQ(picker->searchField->getString(), "al");
    EXPECT_EQ(shown(picker), (Names{"A", "ALAN", "Alice"}));
    type("i");
    // ALAN drops out at its third letter, while the one-letter name A has nothing further to
    // compare and stays.
    EXPECT_EQ(shown(picker), (Names{"A", "Alice"}));
    type("x");
    // Alice fails at her fourth letter, 'c' against 'x'.
    EXPECT_EQ(shown(picker), (Names{"A"}));
    backspace();
    backspace();
    EXPECT_EQ(picker->searchField->getString(), "al");
    // The list widens again, so each key must filter the full list and not the result of the
    // previous search.
    EXPECT_EQ(shown(picker), (Names{"A", "ALAN", "Alice"}));
    backspace();
    backspace();
    // With the field empty again, all five friends are back in sorted order.
    EXPECT_EQ(shown(picker), (Names{"A", "ALAN", "Alice", "Bob", "Carl"}));
    // The table follows the search, from its first row.
    type("c");
    ASSERT_EQ(rows(picker).size(), 1u);
    EXPECT_EQ(rows(picker)[0]->friendName, "Carl");
    // The smallest container offset is the one that puts the first row at the top of the view.
    EXPECT_EQ(picker->table->getContentOffset(), picker->table->minContainerOffset());
    // The invite tab searches its own list.
    backspace();
    type("a");
    // The typed "a" stays in force across the switch and is applied to the invite list.
    harness_->tap(picker->inviteTab);
    advance(1);
    EXPECT_EQ(shown(picker), (Names{"Alma"}));
}

TEST_F(FriendPicker, TheFieldTakesTwentyOneCharactersAndTheReturnKeyClosesIt) {
    QVFacebookFriendListScreen* picker = pickerWith({}, {{"Ann", "a1"}});
    ASSERT_NE(picker, nullptr);
    harness_->tap(picker->searchBar);
    // The letters a to u are exactly 21 characters.
    type("abcdefghijklmnopqrstu");
    EXPECT_EQ(picker->searchField->getString().size(), 21u);
    type("v");  // the 22nd
    EXPECT_EQ(picker->searchField->getString(), "abcdefghijklmnopqrstu");
    // Ann matches the first letter but fails at the second, 'n' against 'b'.
    EXPECT_TRUE(shown(picker).empty());
    backspace();
    // Deleting one character makes room for one more, so the limit depends on the current length
    // and not on the number of keys pressed.
    type("w");
    EXPECT_EQ(picker->searchField->getString(), "abcdefghijklmnopqrstw");
    EXPECT_TRUE(picker->searchField->isAttachedWithIME());
    // A newline closes the keyboard.
    keyboard()->dispatchInsertText("\n");
    EXPECT_FALSE(picker->searchField->isAttachedWithIME());
}

// ---- Alphabet index -----------------------------------------------------------------------

TEST_F(FriendPicker, IndexLettersAlongTheRightEdgeWithTheirStep) {
    QVFacebookFriendListScreen* picker = pickerWith({}, {{"Ann", "a1"}});
    ASSERT_NE(picker, nullptr);
    const float height = picker->contentLayer->getContentSize().height;
    // The step grows with the layer: a height of 1024 gives 27, and every 27 above that adds 1.
    const float step = 27 + (height - 1024) / 27;  // the large bucket
    EXPECT_FLOAT_EQ(picker->indexStep(), step);
    Node* a = letter('A');
    Node* z = letter('Z');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_FLOAT_EQ(a->getPositionX(), picker->contentLayer->getContentSize().width - 28);
    EXPECT_FLOAT_EQ(a->getPositionY(), height - 245);
    // From A to Z there are 25 steps. The tolerance allows for float rounding in the difference.
    EXPECT_NEAR(a->getPositionY() - z->getPositionY(), 25 * step, 1e-3);
    // A touch area larger than the letter.
    auto* item = dynamic_cast<MenuItemLabel*>(a);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->getContentSize().width, item->getLabel()->getContentSize().width + 50);
    EXPECT_FLOAT_EQ(item->getContentSize().height, item->getLabel()->getContentSize().height + 10);
    // Every letter is inside the window, above the tabs and below the search bar.
    for (char c = 'A'; c <= 'Z'; ++c) {
        // The last letters are the tight case at the bottom: with a height of 1024, A is placed at
        // 779 and Z at 779 - 675 = 104, not far above the limit of 90.
        Vec2 p = harness_->centreOf(letter(c));
        EXPECT_GT(p.y, 90.0f) << c;
        EXPECT_LT(p.y, height - 200) << c;
        EXPECT_LT(p.x, 768.0f) << c;
    }
}

TEST_F(FriendPicker, IndexJumpsToTheLetterOrTheGroupBeforeIt) {
    QVFacebookFriendListScreen* picker =
        pickerWith({}, {{"Dora", "d"}, {"Cole", "c2"}, {"Adam", "a1"}, {"Carl", "c1"}, {"Alan", "a2"}});
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(shown(picker), (Names{"Adam", "Alan", "Carl", "Cole", "Dora"}));
    // A list taller than the table: two rows in view.
    picker->table->setViewSize(Size(picker->table->getViewSize().width, 2 * 135));
    // Reloads the table with its new view size and returns it to the first row.
    picker->reinitlist();
    ASSERT_EQ(topRow(picker), "Adam");

    struct Case {
        char letter;
        const char* top;
    };
    // Nobody starts with B, so the jump goes to the last row before that group, Alan. Z and D both
    // aim at Dora, but five rows in a two-row view can scroll by three at most, which leaves Cole
    // on top.
    const Case cases[] = {{'B', "Alan"}, {'C', "Carl"}, {'Z', "Cole"}, {'A', "Adam"}, {'D', "Cole"}};
    for (const Case& c : cases) {
        // Starts each case from the top, so that no result depends on the jump before it.
        picker->reinitlist();
        harness_->tap(letter(c.letter));
        advance(1);
        EXPECT_EQ(topRow(picker), c.top) << c.letter;
    }
    // The offset is never past the last row.
    picker->scrollToIndexCh('Z');
    // At an offset of 0 the last row rests on the bottom edge of the view; a larger value would
    // leave a gap below it.
    EXPECT_LE(picker->table->getContentOffset().y, 0.0f);
}

TEST_F(FriendPicker, IndexDoesNothingWithFourRows) {
    QVFacebookFriendListScreen* picker =
        pickerWith({}, {{"Adam", "a1"}, {"Bea", "b1"}, {"Cy", "c1"}, {"Dee", "d1"}});
    ASSERT_NE(picker, nullptr);
    // Four rows of 135 do not fit into 270, so the list could scroll. That it stays put comes from
    // the index ignoring so short a list, whereas the five rows of the previous test do jump.
    picker->table->setViewSize(Size(picker->table->getViewSize().width, 2 * 135));
    picker->reinitlist();
    const Vec2 before = picker->table->getContentOffset();
    harness_->tap(letter('D'));
    advance(1);
    EXPECT_EQ(picker->table->getContentOffset(), before);
    EXPECT_EQ(topRow(picker), "Adam");
}

}  // namespace

namespace {

TEST_F(FriendPicker, BarsSearchAndTableDoNotOverlap) {
    QVFacebookFriendListScreen* picker = pickerWith({}, {{"Ann", "a1"}});
    ASSERT_NE(picker, nullptr);
    auto box = [](Node* n) { return n->getBoundingBox(); };
    const Rect bar = box(picker->topBar), search = box(picker->searchBar);
    // The table's top is worked out from its view height, because its content can be taller than
    // the part on screen.
    const float tableTop = picker->table->getPositionY() + picker->table->getViewSize().height;
    // Y grows upwards, so each part's upper edge must not pass the lower edge of the one above:
    // bar, search, table, then tabs.
    EXPECT_LE(search.maxY(), bar.minY());
    EXPECT_LE(tableTop, search.minY());
    EXPECT_GE(picker->table->getPositionY(), box(picker->playTab).maxY());
    EXPECT_FLOAT_EQ(picker->searchField->getPositionX(), 180);
}

}  // namespace
