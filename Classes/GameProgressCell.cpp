/*
 * Builds one table row for a game and sends its taps to the server or on to the result screen.
 * gameRowKindOf turns a game's statuses into a kind, and init uses that kind to choose the button
 * pictures, the tap handler and which labels show. The row keeps only the opponent's id and looks
 * the game up in the manager at each play or discard tap, as the manager's list can change while
 * the row is on screen. A discard runs in two steps: the tap shows an indicator and sends the
 * request, then the answer clears the indicator and either opens a dialog or pokes the opponent
 * and updates the list.
 */
#include "Classes/GameProgressCell.h"

#include <rapidjson/document.h>

#include "Android/CommonUtils.h"
#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVLog.h"
#include "Classes/RequestFailure.h"
#include "Classes/UrlSprite.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVServerRequest.h"
#include "Classes/ScrollableMenu.h"
#include "Protocol/Messages.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr const char* kFont = "debussy.ttf";
constexpr float kNameSize = 25;
constexpr float kCountSize = 35;
constexpr float kDeclinedSize = 28;
constexpr float kNewChallengeSize = 35;
constexpr float kTextLeft = 140;   // right of the picture
constexpr float kTextRight = 540;  // left of the main button
constexpr float kTextInset = 12;
constexpr float kPictureLeft = 15;
// Measured back from the row's right edge: in a row 700 wide the main button is placed at x = 590.
constexpr float kButtonRight = 110;

constexpr const char* kDiscardIndicator = "Discarding challenge";
constexpr const char* kDiscardFailedTitle = "Quorvix";
constexpr const char* kDiscardFailedText = "Failed to discard challege  ,Try Again";
constexpr const char* kDiscardRefusedTitle = "Error";
constexpr const char* kDiscardRefusedText = "Cannot discard because user started the challenge!!!";
constexpr const char* kPokeLimit = "60";

// Picture files of a main button. A null disabled means there is no picture for that state, and
// init then calls the create overload without it.
struct MainButton {
    const char* normal;
    const char* pressed;
    const char* disabled;
};

// PlayerTurn leaves the switch for the final return, which also keeps a value coming back for a
// kind outside the enum. Only PlayerDeclined names a disabled picture, as init disables the button
// of that kind alone.
MainButton mainButtonFor(GameRowKind kind) {
    switch (kind) {
        case GameRowKind::OpponentDeclined:
            return {"GameProgressscene/deiscard_btn.png", "GameProgressscene/deiscard_btn_hvr.png", nullptr};
        case GameRowKind::PlayerDeclined:
            return {"GameProgressscene/play_sml_btn.png", "GameProgressscene/play_sml_btn_hvr.png",
                    "GameProgressscene/play_sml_btn_disable.png"};
        case GameRowKind::OpponentTurn:
            return {"GameProgressscene/waitng_btn.png", "GameProgressscene/waitng_btn_hvr.png", nullptr};
        case GameRowKind::NewChallenge:
            return {"GameProgressscene/accept_btn.png", "GameProgressscene/accept_btn_hvr.png", nullptr};
        case GameRowKind::PlayerTurn: break;
    }
    return {"GameProgressscene/play_sml_btn.png", "GameProgressscene/play_sml_btn_hvr.png", nullptr};
}

// Makes the text through the list when there is one, so that rows can share drawn texts, and as a
// plain label otherwise. The anchor decides which way a text grows: x = 0 grows right from the
// position, x = 1 grows left.
Label* rowLabel(GameProgressCell* cell, const std::string& text, float size, Vec2 anchor, Vec2 position) {
    QVGameProgressScene* list = cell->gameProgressScene;
    Label* label = list ? list->rowLabel(text, kFont, size) : Label::create(text, kFont, size);
    cell->addChild(label, 2);
    label->setAnchorPoint(anchor);
    label->setPosition(position);
    return label;
}

QVGameManager* manager() { return QVGameManager::sharedManager(); }

}  // namespace

// The order settles games that match several tests. With both statuses "0" the result is
// OpponentDeclined, so the row gets a working decline button. A first game with no previous id
// whose turnId equals userId is OpponentTurn, not NewChallenge, so it offers a poke instead of
// accept.
GameRowKind gameRowKindOf(const Challenge& c) {
    if (c.opponentStatus == "0") return GameRowKind::OpponentDeclined;
    if (c.userStatus == "0") return GameRowKind::PlayerDeclined;
    if (c.turnId == c.userId) return GameRowKind::OpponentTurn;
    if (c.previousChallengeId.empty()) return GameRowKind::NewChallenge;
    return GameRowKind::PlayerTurn;
}

Sprite* createProfilePicture(const std::string& address, const std::string& placeholder) {
    return UrlSprite::create(address, placeholder);
}

// A failed init releases the half-built cell here, because it is not yet autoreleased, and the
// caller gets null. On success the cell is autoreleased, so a caller that wants to keep it must
// retain it or hand it to an owner.
GameProgressCell* GameProgressCell::create(const std::string& name, const std::string& win, const std::string& loss,
                                           GameRowKind kind, const std::string& thumbnail, bool evenRow,
                                           const std::string& userId, QVGameProgressScene* list) {
    auto* cell = new GameProgressCell();
    if (!cell->init(name, win, loss, kind, thumbnail, evenRow, userId, list)) {
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

// Returns false when the row picture, the menu or either button cannot be made; a missing profile
// picture is tolerated. The row picture comes first because its size becomes the cell's size and
// all later positions are worked out from it.
bool GameProgressCell::init(const std::string& name, const std::string& win, const std::string& loss,
                            GameRowKind rowKind, const std::string& picture, bool /*evenRow*/,
                            const std::string& opponentId, QVGameProgressScene* list) {
    if (!TableViewCell::init()) return false;
    gameProgressScene = list;
    userId = opponentId;
    kind = rowKind;
    // Kept exactly as given, without a scheme, because reuseFor compares it with the address of
    // the next poll.
    thumbnail = picture;
    isPlay = kind == GameRowKind::PlayerTurn || kind == GameRowKind::NewChallenge;

    rowPicture = Sprite::create(kRowPicture);
    if (!rowPicture) return false;
    addChild(rowPicture);
    rowPicture->setAnchorPoint(Vec2(0, 0));
    rowPicture->setPosition(Vec2(0, 0));
    const Size size = rowPicture->getContentSize();
    setContentSize(size);
    const float w = size.width, h = size.height;

    // Names hang from the top edge and counts stand on the bottom edge, 12 from each. Left texts
    // start at 140 and right texts end at 540, so both grow inward, and the colon sits midway at
    // (140 + 540) / 2 = 340.
    nameLabel = rowLabel(this, strtruncate(name, kNameLength), kNameSize, Vec2(0, 1), Vec2(kTextLeft, h - kTextInset));
    meLabel = rowLabel(this, "Me", kNameSize, Vec2(1, 1), Vec2(kTextRight, h - kTextInset));
    winLabel = rowLabel(this, win, kCountSize, Vec2(0, 0), Vec2(kTextLeft, kTextInset));
    colonLabel = rowLabel(this, ":", kCountSize, Vec2(0.5f, 0), Vec2((kTextLeft + kTextRight) / 2, kTextInset));
    lossLabel = rowLabel(this, loss, kCountSize, Vec2(1, 0), Vec2(kTextRight, kTextInset));

    // The server gives the address without its scheme; a game without one has no picture.
    profilePicture = createProfilePicture(thumbnail.empty() ? std::string() : "http://" + thumbnail, kPicturePlaceholder);
    if (profilePicture) {
        addChild(profilePicture, 1);
        profilePicture->setAnchorPoint(Vec2(0, 0.5f));
        profilePicture->setPosition(Vec2(kPictureLeft, h / 2));
    }

    buttons = ScrollableMenu::create();
    if (!buttons) return false;
    buttons->setContentSize(size);
    buttons->setTouchPriority(kButtonsTouchPriority);
    addChild(buttons, kButtonsZ);

    const MainButton look = mainButtonFor(kind);
    SelMenu handler = kind == GameRowKind::OpponentDeclined ? selMenu(&GameProgressCell::declinedButtonAction)
                                                            : selMenu(&GameProgressCell::playOrPokeButtonAction);
    CommonMenuItem* main = look.disabled ? CommonMenuItem::create(look.normal, look.pressed, look.disabled, this, handler)
                                         : CommonMenuItem::create(look.normal, look.pressed, this, handler);
    if (!main) return false;
    mainButton = main;
    buttons->addChild(main);
    main->setPosition(Vec2(w - kButtonRight, h / 2));
    // This kind shares playOrPokeButtonAction and has isPlay false, so an enabled button would
    // send a poke.
    if (kind == GameRowKind::PlayerDeclined) main->setEnabled(false);

    // Made for each kind and hidden unless the row is a new challenge, so discardButton is not
    // null after a successful init.
    discardButton = CommonMenuItem::create("GameProgressscene/close_btn_sml.png", "GameProgressscene/close_btn_sml.png",
                                           this, selMenu(&GameProgressCell::discardButtonAction));
    if (!discardButton) return false;
    buttons->addChild(discardButton);
    const Size d = discardButton->getContentSize();
    // Leaves a gap of 4 to the top left corner: a 40 by 40 button in a row 150 high goes to (24,
    // 126).
    discardButton->setPosition(Vec2(d.width / 2 + 4, h - d.height / 2 - 4));
    discardButton->setVisible(kind == GameRowKind::NewChallenge);

    // Adapts the common layout to the kind. A new challenge shows just the centred name above its
    // state text, a declined game keeps the name and "Me" but hides the counts, and the two turn
    // kinds stay as built, with stateLabel null.
    switch (kind) {
        case GameRowKind::NewChallenge:
            nameLabel->setAnchorPoint(Vec2(0.5f, 1));
            nameLabel->setPositionX((kTextLeft + kTextRight) / 2);
            stateLabel = rowLabel(this, "New Challenge", kNewChallengeSize, Vec2(0.5f, 0),
                                  Vec2((kTextLeft + kTextRight) / 2, kTextInset));
            for (Label* l : {meLabel, winLabel, colonLabel, lossLabel}) l->setVisible(false);
            break;
        case GameRowKind::OpponentDeclined:
        case GameRowKind::PlayerDeclined:
            stateLabel = rowLabel(this, kind == GameRowKind::OpponentDeclined ? "Opponent declined" : "challenge  declined",
                                  kDeclinedSize, Vec2(0, 0), Vec2(kTextLeft, kTextInset));
            for (Label* l : {winLabel, colonLabel, lossLabel}) l->setVisible(false);
            break;
        case GameRowKind::OpponentTurn:
        case GameRowKind::PlayerTurn: break;
    }
    return true;
}

// Only texts change here. Button pictures, handler and label visibility were fixed by init from
// the kind, and the picture from its address, so a difference in either returns false before any
// label is touched. Counts are also set on rows that hide them, and stay hidden.
bool GameProgressCell::reuseFor(const std::string& name, const std::string& win, const std::string& loss,
                                GameRowKind rowKind, const std::string& picture) {
    if (rowKind != kind || picture != thumbnail) return false;
    // A label draws its text again only when the text changes.
    nameLabel->setString(strtruncate(name, kNameLength));
    winLabel->setString(win);
    lossLabel->setString(loss);
    return true;
}

// A row without a list never counts as refreshing.
bool GameProgressCell::listIsRefreshing() const { return gameProgressScene && gameProgressScene->isRefreshing(); }

// ---- Play, accept, poke ---------------------------------------------------------------

void GameProgressCell::playOrPokeButtonAction(Object*) {
    // A tap during a poll is dropped, not queued, and makes no click sound.
    if (listIsRefreshing()) return;
    QVGameManager* m = manager();
    if (!m) return;
    m->playButtonClickSound();
    // Poking needs only the opponent's id, so it returns before the game is looked up.
    if (!isPlay) {
        QVServerRequest::send(EndpointId::PokeLimit, {userId, m->getUserName() + " just poked you !", kPokeLimit}, this,
                              &GameProgressCell::pokeActionDone);
        logFlurryEvent("Poke - Multiplayer");
        return;
    }
    Challenge* challenge = m->getChallengeForUserId(userId);
    if (!challenge) {
        QVLOG("the row's game is no longer in the list");
        return;
    }
    // Set before the result scene is created, so the chosen game is already in place while that
    // screen is built.
    m->setActiveChallenge(challenge);
    // The scene change goes through the list's root scene, or through the list itself when it has
    // no root. Without a list no scene change happens.
    QuorvixScene* owner = gameProgressScene ? QuorvixScene::getRoot(gameProgressScene) : nullptr;
    if (!owner) owner = gameProgressScene;
    if (owner) owner->leaveFor(QVResultScreen::scene(), "the result screen");
    m->randomGame = true;
    logFlurryEvent(kind == GameRowKind::NewChallenge ? "Accept - Multiplayer" : "Play - Multiplayer");
}

void GameProgressCell::pokeActionDone(Object* sender, HttpResponse* response) {
    // Nothing to tell the player either way.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
}

// ---- Decline and discard ----------------------------------------------------------------

void GameProgressCell::declinedButtonAction(Object* sender) {
    // Differs from the discard button only in the logged event; the request and the handling of
    // its answer are the same.
    logFlurryEvent(" Decline - Multiplayer");
    discardButtonAction(sender);
}

void GameProgressCell::discardButtonAction(Object*) {
    if (listIsRefreshing()) return;
    QVGameManager* m = manager();
    if (!m) return;
    m->playButtonClickSound();
    Challenge* challenge = m->getChallengeForUserId(userId);
    // Unlike play, a discard cannot go on without a list: the indicator and the answer's dialogs
    // are placed on it.
    if (!challenge || !gameProgressScene) {
        QVLOG("the row's game is no longer in the list");
        return;
    }
    ActivtyIndicator::activityIndicatorOnScene(kDiscardIndicator, gameProgressScene);
    // The answer may come after the hub has gone: it keeps this row and its list until then.
    Ptr<GameProgressCell> self(this);
    // gameProgressScene is a plain pointer, so the captured list, though not used in the lambda's
    // body, is what keeps that pointer valid when the answer is handled.
    Ptr<QVGameProgressScene> list(gameProgressScene);
    // The ids are taken now and the challenge pointer is not captured, so the manager may replace
    // its games before the answer comes.
    QVServerRequest::sendRequest(EndpointId::DiscardchallengeList, {challenge->challengeId, challenge->userId},
                                 [self, list](HttpResponse* response) {
                                     self->discardButtonActionDone(nullptr, response);
                                 });
}

// The checks run from no answer, through refusal, to an ended session, and each one that applies
// ends the method. Only an answer that passes them all reaches the poke and the list update.
void GameProgressCell::discardButtonActionDone(Object* sender, HttpResponse* response) {
    // The document starts as Null, which is how a missing answer is recognised below. 1024 is the
    // starting size of the parse stack, not a limit on the answer's length.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    QVGameProgressScene* list = gameProgressScene;
    // A list that has left the stage shows nothing more and registers for no poll.
    if (!list || !list->isRunning()) return;
    // Removed before any dialog is shown, on failure as well as success.
    ActivtyIndicator::PopIfActiveFromScene(list);
    if (document.IsNull()) return RequestFailure::show(list, kDiscardFailedTitle, kDiscardFailedText, kAnswerDialogZ);

    QVJsonReader answer(document);
    // An answer without an integer code is not the refusal.
    if (answer.optInt(protocol::kMemberErrorCode.data()) == 1)
        return RequestFailure::show(list, kDiscardRefusedTitle, kDiscardRefusedText, kAnswerDialogZ);
    const std::string msg = answer.optString(protocol::kMemberMsg.data()).value_or("");
    if (RequestFailure::endIfSessionOut(msg, list, kDiscardFailedTitle, kDiscardFailedText, QVSessionReset::EmptyKey,
                                         kAnswerDialogZ))
        return;

    QVGameManager* m = manager();
    if (!m) return;
    QVServerRequest::send(EndpointId::Poke, {userId, m->getUserName() + " did not accept your challenge!"}, this,
                          &GameProgressCell::pokeActionDone);
    // The row does not remove itself; the manager updates the list, without waiting for the poke's
    // answer.
    m->updateChallengeList(list);
}
