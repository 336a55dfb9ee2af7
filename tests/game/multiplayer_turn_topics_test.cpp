// The topic selection of a new multiplayer game: the first page and its bought topics, the
// purchases at 29 and 50 coins with what reaches the disk at once, the bundle's page cycle
// and its event, the category ids the buttons store, the insufficient-coins pop-up, the
// back key with the alert open, and the way on to the difficulty screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/QVFreeCoin.h"
#include "Classes/QVKeys.h"
#include "Classes/QVNewGameScene.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QVTopicSelectionScene.h"
#include "game/multiplayer_turn_fixture.h"

using namespace kite;
using qvtest::endsWith;
using qvtest::restingPictureOf;

namespace {

// Drives the topic selection screen by taps and frames and compares what it shows with the coins
// in the manager and the flags and balance that were saved. Tests begin with start(), which sets
// the balance before the scene exists; a test that needs a topic already bought stores its flag
// before that. tapButton() then picks a button and confirm() answers the alert, both running just
// enough frames for the scene's own state to change. settle() follows wherever another screen has
// to arrive. TopicPurchase puts the three paid topics of the first page through one shared test
// body.
class TopicSelection : public qvtest::TurnTest {
protected:
    // The balance goes in before the scene is shown, so the label is built with it. Clearing host_
    // last drops what showing the scene recorded, so later event checks see just what the test
    // causes. Callers check the result for null before using it.
    QVTopicSelectionScene* start(int coins) {
        manager()->coins = coins;
        QVTopicSelectionScene* topics = show<QVTopicSelectionScene>();
        host_.clear();
        return topics;
    }
    // Cuts the path behind the last "multiplayer scene/", so a path ending in "multiplayer
    // scene/more_topic.png" gives "more_topic.png". A path without that directory comes back
    // whole, which makes a picture from elsewhere visible in the failure text. The index is not
    // checked against the number of buttons.
    static std::string picture(QVTopicSelectionScene* topics, int button) {
        std::string path = restingPictureOf(topics->buttons[button]);
        const std::string dir = "multiplayer scene/";
        std::size_t at = path.rfind(dir);
        return at == std::string::npos ? path : path.substr(at + dir.size());
    }
    // Walks the whole button list, so a surplus or missing button fails the comparison as surely
    // as a wrong tag does.
    static std::vector<int> tags(QVTopicSelectionScene* topics) {
        std::vector<int> out;
        for (auto* b : topics->buttons) out.push_back(b->getTag());
        return out;
    }
    // Reads exactly kButtonsPerPage entries by index, unlike tags(), so the scene must have at
    // least that many buttons.
    std::vector<std::string> pictures(QVTopicSelectionScene* topics) {
        std::vector<std::string> out;
        for (int i = 0; i < QVTopicSelectionScene::kButtonsPerPage; ++i) out.push_back(picture(topics, i));
        return out;
    }
    // One frame is enough for the alert, the category id or a page turn to be checked. A tap that
    // leads to another screen needs settle() afterwards.
    void tapButton(QVTopicSelectionScene* topics, int button) {
        harness_->tap(topics->buttons[button]);
        advance(1);
    }
    // Needs an open alert. A failed ASSERT leaves just this helper, not the test that called it.
    void confirm(QVTopicSelectionScene* topics) {
        ASSERT_NE(topics->alert.get(), nullptr);
        harness_->tap(topics->alert->confirmItem);
        advance(2);
    }
};

TEST_F(TopicSelection, FirstPageShowsItsTopicsAndTheBalance) {
    QVTopicSelectionScene* topics = start(100);
    ASSERT_NE(topics, nullptr);
    // The last button, index 4 with tag 0, turns the page; the four before it are the topics.
    EXPECT_EQ(tags(topics), (std::vector<int>{1, 4, 5, 7, 0}));
    EXPECT_EQ(pictures(topics), (std::vector<std::string>{"topic_mixdbag.png", "topic_addition.png",
                                                           "topic_subtraction.png", "topic_multiplcation.png",
                                                           "more_topic.png"}));
    EXPECT_TRUE(hasText("MULTIPLAYER"));
    EXPECT_TRUE(hasText("CHOOSE YOUR TOPIC"));
    EXPECT_EQ(topics->coinLabel->getString(), "COIN  BALANCE:100");
    EXPECT_FLOAT_EQ(topics->coinLabel->getFontSize(), 42);
    EXPECT_TRUE(topics->needToAddBanner());
}

TEST_F(TopicSelection, BoughtTopicsShowTheirFreePicturesAlsoAfterTheShop) {
    // Two flags are set, so exactly the pictures at index 2 and index 4 change to their "_free"
    // form; the mixed bag and addition keep theirs.
    store()->setBool(QVKeys::kIsSubtractionTopicPurchased, true);
    store()->setBool(QVKeys::kIsMorwtopicPurchased, true);
    QVTopicSelectionScene* topics = start(100);
    ASSERT_NE(topics, nullptr);
    EXPECT_EQ(pictures(topics), (std::vector<std::string>{"topic_mixdbag.png", "topic_addition.png",
                                                           "topic_subtraction_free.png", "topic_multiplcation.png",
                                                           "more_topic_free.png"}));
    topics->coverWith(QVShopScreen::scene(), "the shop");
    settle();
    ASSERT_NE(screen<QVShopScreen>(), nullptr);
    manager()->coins = 2600;  // bought meanwhile
    screen<QVShopScreen>()->closeButton(nullptr);
    settle();
    // The pointer is the same as before the shop, so the scene was covered and not rebuilt. The
    // new balance below must therefore come from a refresh on return.
    ASSERT_EQ(screen<QVTopicSelectionScene>(), topics);
    EXPECT_EQ(picture(topics, 2), "topic_subtraction_free.png");
    EXPECT_EQ(topics->coinLabel->getString(), "COIN  BALANCE:2600");
}

// The three paid topics of the first page with 29 coins: the one costing 30 cannot be
// bought; the others are bought, and purchase and balance are on disk at once.
struct Purchase {
    // Position in the button list, which is not the tag: multiplication is button 3 with tag 7.
    int button;
    int tag;
    int cost;
    const char* key;
    const char* topicName;
    // Whether 29 coins cover the cost: true for 10 and 20, false for 30.
    bool affordable;
};
// GoogleTest finds this by argument-dependent lookup and prints the tag in place of the struct's
// raw bytes.
void PrintTo(const Purchase& p, std::ostream* os) { *os << "tag " << p.tag; }

// The first base brings the screen helpers, the second supplies GetParam().
class TopicPurchase : public TopicSelection, public ::testing::WithParamInterface<Purchase> {};

TEST_P(TopicPurchase, With29Coins) {
    const Purchase& p = GetParam();
    QVTopicSelectionScene* topics = start(29);
    ASSERT_NE(topics, nullptr);
    // start() sets the balance in the manager, so the saved one need not be 29. The refused
    // purchase is measured against this reading instead.
    const int savedBefore = savedCoins();
    tapButton(topics, p.button);
    ASSERT_TRUE(topics->alertShown);
    EXPECT_EQ(topics->alert->titleLabel->getString(), "Quorvix");
    EXPECT_EQ(topics->alert->messageLabel->getString(),
              "Awesome! You'll spend " + std::to_string(p.cost) + " coins to send a challenge in " + p.topicName);
    // The category id is stored by the tap itself, before the alert is answered, so it is set even
    // when the purchase is then refused.
    EXPECT_EQ(challenge()->categoryId, std::to_string(p.tag));
    EXPECT_EQ(screen<QVTopicSelectionScene>(), topics);  // nothing pushed before the answer

    confirm(topics);
    EXPECT_FALSE(topics->alertShown);
    EXPECT_EQ(topics->alert.get(), nullptr);
    // The refused case ends inside this block; everything below runs for the affordable topics
    // with tags 4 and 7.
    if (!p.affordable) {
        ASSERT_NE(topics->insufficientPopUp.get(), nullptr);
        EXPECT_EQ(topics->insufficientPopUp->titleLabel->getString(), "You need more coins for ");
        EXPECT_EQ(topics->insufficientPopUp->messageLabel->getString(), "this action");
        EXPECT_EQ(topics->insufficientPopUp->getZOrder(), 2);
        EXPECT_EQ(manager()->coins, 29);
        EXPECT_FALSE(store()->getBool(p.key));
        EXPECT_EQ(savedCoins(), savedBefore);
        // Its close button takes it away; the screen stays.
        harness_->tap(topics->insufficientPopUp->closeButton);
        advance(2);
        EXPECT_EQ(topics->insufficientPopUp.get(), nullptr);
        EXPECT_EQ(harness_->findFirst<QVDialog>(), nullptr);
        return;
    }
    // Addition leaves 29 - 10 = 19 coins, multiplication 29 - 20 = 9.
    EXPECT_EQ(manager()->coins, 29 - p.cost);
    // Both on disk before anything else is saved.
    EXPECT_TRUE(flagOnDisk(p.key));
    EXPECT_EQ(savedCoins(), 29 - p.cost);
    EXPECT_EQ(challenge()->categoryId, std::to_string(p.tag));
    settle();
    ASSERT_NE(screen<QVNewGameScene>(), nullptr);
    // Bought once: the next game with it asks for nothing.
    screen<QVNewGameScene>()->goBack();
    settle();
    ASSERT_EQ(screen<QVTopicSelectionScene>(), topics);
    EXPECT_TRUE(endsWith(restingPictureOf(topics->buttons[p.button]), "_free.png"));
    // The second tap goes straight to the new game without an alert, and the final balance is
    // still 19 or 9, which shows that the cost was taken once.
    tapButton(topics, p.button);
    EXPECT_FALSE(topics->alertShown);
    settle();
    EXPECT_NE(screen<QVNewGameScene>(), nullptr);
    EXPECT_EQ(manager()->coins, 29 - p.cost);
}

// The lambda names the cases tag4, tag5 and tag7. GoogleTest needs these suffixes to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Topics, TopicPurchase,
    ::testing::Values(Purchase{1, 4, 10, QVKeys::kIsAddittionTopicPurchased, "ADDITION", true},
                      Purchase{2, 5, 30, QVKeys::kIsSubtractionTopicPurchased, "SUBTRACTION", false},
                      Purchase{3, 7, 20, QVKeys::kIsMultiplicationTopicPurchased, "MULTIPLICATION", true}),
    [](const ::testing::TestParamInfo<Purchase>& info) { return "tag" + std::to_string(info.param.tag); });

// 50 coins are exactly the price, the lowest balance that succeeds. One payment opens the whole
// cycle: button 4 leads from page 0 through 1, 2 and 3 and back to 0.
TEST_F(TopicSelection, TheBundleAt50CoinsLeavesNoneAndCyclesThePagesWithoutAskingAgain) {
    QVTopicSelectionScene* topics = start(50);
    ASSERT_NE(topics, nullptr);
    tapButton(topics, 4);
    ASSERT_TRUE(topics->alertShown);
    EXPECT_EQ(topics->alert->messageLabel->getString(), "Are you sure, you want view more topic by spending 50 coins ?");
    confirm(topics);
    EXPECT_EQ(manager()->coins, 0);
    EXPECT_TRUE(flagOnDisk(QVKeys::kIsMorwtopicPurchased));
    EXPECT_EQ(savedCoins(), 0);
    EXPECT_EQ(topics->coinLabel->getString(), "COIN  BALANCE:0");
    // Confirming the purchase turns the page as well; no second tap on button 4 is needed.
    EXPECT_EQ(topics->page, 1);
    EXPECT_EQ(tags(topics), (std::vector<int>{8, 11, 10, 111, 0}));
    EXPECT_EQ(pictures(topics), (std::vector<std::string>{"topic_division.png", "topic_decimal.png",
                                                           "topic_fraction.png", "topic_mixdbag2.png",
                                                           "more_topic_free.png"}));
    // The second mixed bag has a pressed picture of its own.
    auto* pressed = dynamic_cast<Sprite*>(topics->buttons[3]->getSelectedImage());
    ASSERT_NE(pressed, nullptr);
    // The pressed file name is spelled without the "g" of the normal picture's topic_mixdbag2.png,
    // so the two strings cannot stand in for each other.
    EXPECT_TRUE(endsWith(qvtest::pictureOf(pressed), "topic_mixdba2.png"));

    tapButton(topics, 4);
    EXPECT_FALSE(topics->alertShown);
    EXPECT_EQ(tags(topics), (std::vector<int>{12, 20, 18, 16, 0}));
    EXPECT_EQ(picture(topics, 4), "more_topic_free.png");
    tapButton(topics, 4);
    EXPECT_EQ(tags(topics), (std::vector<int>{14, 15, 17, 19, 0}));
    EXPECT_EQ(pictures(topics), (std::vector<std::string>{"topic_percentage.png", "topic_ratio.png",
                                                           "topic_exponets.png", "topic_sequences.png",
                                                           "go_to_frst_topic.png"}));
    // Neither the purchase nor the page turns so far have logged an event; the step from the last
    // page back to the first is the one that does.
    EXPECT_TRUE(events().empty());
    tapButton(topics, 4);
    EXPECT_EQ(topics->page, 0);
    EXPECT_EQ(tags(topics), (std::vector<int>{1, 4, 5, 7, 0}));
    EXPECT_EQ(picture(topics, 4), "more_topic_free.png");
    EXPECT_EQ(events(), std::vector<std::string>{"Go To First Topic - Multiplayer"});
    EXPECT_FALSE(topics->alertShown);
    EXPECT_EQ(manager()->coins, 0);
}

// One coin below the price, the counterpart to the test with 50: the page, the balance and the
// flag all stay as they were.
TEST_F(TopicSelection, TheBundleAt49CoinsOpensTheCoinsPopUp) {
    QVTopicSelectionScene* topics = start(49);
    ASSERT_NE(topics, nullptr);
    tapButton(topics, 4);
    confirm(topics);
    ASSERT_NE(topics->insufficientPopUp.get(), nullptr);
    EXPECT_EQ(manager()->coins, 49);
    EXPECT_EQ(topics->page, 0);
    EXPECT_FALSE(store()->getBool(QVKeys::kIsMorwtopicPurchased));
    // Its buttons lead to the free coins and to the shop.
    harness_->tap(topics->insufficientPopUp->firstButton);
    advance(1);
    settle();
    EXPECT_NE(screen<QVFreeCoin>(), nullptr);
    screen<QVFreeCoin>()->closeButton(nullptr);
    settle();
    ASSERT_EQ(screen<QVTopicSelectionScene>(), topics);
    // Drops what the visit to the free coins recorded, so that front() below is the shop's event.
    // The pop-up itself outlives that visit and is tapped again here.
    host_.clear();
    harness_->tap(topics->insufficientPopUp->secondButton);
    advance(1);
    settle();
    EXPECT_NE(screen<QVShopScreen>(), nullptr);
    EXPECT_EQ(events().front(), "Open Shop  - MultiPlayer");
}

// With the bundle flag stored, 0 coins are enough to turn pages and to choose topics on the later
// ones without an alert.
TEST_F(TopicSelection, ButtonsStoreTheirCategoryIdsAndALevelFrom1To9) {
    store()->setBool(QVKeys::kIsMorwtopicPurchased, true);
    QVTopicSelectionScene* topics = start(0);
    ASSERT_NE(topics, nullptr);
    // Both values are ones the tap must not leave behind: "junk" shows that the empty id is really
    // written, and level 0 lies outside the accepted range of 1 to 9.
    challenge()->categoryId = "junk";
    manager()->currentLevel = 0;
    tapButton(topics, 0);
    // The first mixed bag is the exception among the ids: its button has tag 1 but stores an empty
    // string, whereas tag 111 below is stored as "111".
    EXPECT_EQ(challenge()->categoryId, "");
    EXPECT_GE(manager()->currentLevel, 1);
    EXPECT_LE(manager()->currentLevel, 9);
    settle();
    ASSERT_NE(screen<QVNewGameScene>(), nullptr);
    screen<QVNewGameScene>()->goBack();
    settle();

    struct Case {
        int page, button;
        const char* id;
        const char* name;
    } cases[] = {{1, 3, "111", "Mixed Bag 2"}, {1, 1, "11", "DECIMALS"}, {2, 3, "16", "GEOMETRY"},
                 {3, 2, "17", "EXPONENTS"}};
    // The cases are in page order, so the paging taps needed are one, none, one and one. goBack()
    // returns to the same scene on the page it was left on, and the next case carries on from
    // there.
    for (const Case& c : cases) {
        while (topics->page != c.page) tapButton(topics, 4);
        tapButton(topics, c.button);
        EXPECT_EQ(challenge()->categoryId, c.id);
        EXPECT_EQ(manager()->getChapterNameForselectedChapterId(), c.name);
        settle();
        ASSERT_NE(screen<QVNewGameScene>(), nullptr) << c.id;
        screen<QVNewGameScene>()->goBack();
        settle();
        ASSERT_EQ(screen<QVTopicSelectionScene>(), topics);
    }
}

TEST_F(TopicSelection, BackKeyClosesTheAlertAndStays) {
    QVTopicSelectionScene* topics = start(100);
    ASSERT_NE(topics, nullptr);
    tapButton(topics, 1);
    ASSERT_TRUE(topics->alertShown);
    harness_->pressBack();
    advance(2);
    EXPECT_FALSE(topics->alertShown);
    // Looks for dialogs of the base type, so a pop-up left in place of the alert would fail here
    // too.
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());
    EXPECT_EQ(screen<QVTopicSelectionScene>(), topics);
    EXPECT_EQ(manager()->coins, 100);
    // The cancel button closes it too, buying nothing.
    tapButton(topics, 1);
    ASSERT_TRUE(topics->alertShown);
    auto items = topics->alert->buttonMenu->getChildren();
    MenuItem* cancel = nullptr;
    // Finds the cancel button by elimination, as the menu child that is not confirmItem. With
    // several such children the last would win, and a child that is no MenuItem gives null.
    for (Node* n : items)
        if (n != topics->alert->confirmItem) cancel = dynamic_cast<MenuItem*>(n);
    ASSERT_NE(cancel, nullptr);
    harness_->tap(cancel);
    advance(2);
    EXPECT_FALSE(topics->alertShown);
    EXPECT_EQ(manager()->coins, 100);
    EXPECT_FALSE(store()->getBool(QVKeys::kIsAddittionTopicPurchased));
}

TEST_F(TopicSelection, HomeLogsItsSourceAndClearsTheResultFlag) {
    QVTopicSelectionScene* topics = start(100);
    ASSERT_NE(topics, nullptr);
    // Set to true first, so that the false checked below can only come from going home.
    manager()->newGameFromResult = true;
    topics->goToHomeSceen();
    EXPECT_FALSE(manager()->newGameFromResult);
    // The row is compared whole: the event name, one key with its value, and six unused places
    // that must be empty strings.
    EXPECT_EQ(eventsWithParameters(), (std::vector<std::vector<std::string>>{
                                          {"Home Page", "Source", "Topic selection scene", "", "", "", "", "", ""}}));
}

}  // namespace
