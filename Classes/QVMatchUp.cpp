/*
 * Builds the parts that multiplayer screens have in common and works out how the player's name is
 * shown. A screen calls addMultiplayerFrame first, because the title bar it returns is what
 * addBarButton, headingY and panelsTop work from. The height from panelsTop then goes into
 * addPanels, whose bottom value tells the screen where its own content can start. Nothing is kept
 * here between calls; the player's data is read from the manager each time.
 */
#include "Classes/QVMatchUp.h"

#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVPictureSprite.h"

using namespace kite;

namespace qvmatchup {

namespace {

constexpr float kVsSize = 40;
constexpr std::size_t kLongNameLength = 11;

std::string storedName() {
    QVGameManager* manager = QVGameManager::sharedManager();
    return manager ? manager->getUserName() : std::string();
}

}  // namespace

bool playerIsGuest() {
    QVGameManager* manager = QVGameManager::sharedManager();
    // No manager gives an empty id, so the player then counts as a guest.
    const std::string id = manager ? manager->getfacebookUserId() : std::string();
    return id.empty() || id == "0";
}

std::string playerName() { return storedName() + (playerIsGuest() ? kMe : ""); }

std::string playerNameLong() {
    const std::string name = storedName();
    // A guest name of 11 bytes stays as it is and one of 12 gets the mark.
    return name + (playerIsGuest() && name.size() > kLongNameLength ? kMe : "");
}

QuorvixScene::TitledBar addMultiplayerFrame(QuorvixScene* screen, float titleSize) {
    screen->addBackground();
    Sprite* hiddenBar = Sprite::create("topbar.png");
    screen->contentLayer->addChild(hiddenBar);
    placeAtTop(hiddenBar);
    hiddenBar->setVisible(false);
    return screen->addTitledTopBar(kTitleBar, "MULTIPLAYER", kFont, titleSize);
}

CommonMenuItem* addBarButton(QuorvixScene::TitledBar& bar, const std::string& picture, Object* target,
                             SelMenu handler, bool left) {
    CommonMenuItem* item = CommonMenuItem::create(picture, picture, target, handler);
    if (!item) return nullptr;
    bar.menu->addChild(item);
    // The inset is negative on the right, so that in both cases the button moves inwards from its
    // end of the bar.
    if (left)
        placeAtLeft(item, kBarButtonInset, 0);
    else
        placeAtRight(item, -kBarButtonInset, 0);
    return item;
}

Label* addPanelLabel(Sprite* panel, const std::string& text, float size, float dx, float dy) {
    Label* label = Label::create(text, kFont, size);
    label->setColor(kPanelTextColour);
    panel->addChild(label, 2);
    // The offset here counts upwards while dy counts downwards, hence the changed sign.
    placeAtCenter(label, dx, -dy);
    // Long names are drawn smaller rather than spilling over the panel's edge.
    const float room = panel->getContentSize().width - 24;
    const float width = label->getContentSize().width;
    // On a panel 324 wide the room is 300, so a label 400 wide is scaled to 0.75. The test for
    // positive room keeps a very narrow panel from producing a zero or negative scale.
    if (room > 0 && width > room) label->setScale(room / width);
    return label;
}

void placeCentredAt(Node* node, float y) {
    if (!node || !node->getParent()) return;
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(Vec2(node->getParent()->getContentSize().width / 2, y));
}

float barBottom(const QuorvixScene::TitledBar& bar);

float headingY(const QuorvixScene::TitledBar& bar) { return barBottom(bar) - LayoutMetrics::fitHeight(kHeadingGap); }

float panelsTop(const QuorvixScene::TitledBar& bar) { return barBottom(bar) - LayoutMetrics::fitHeight(kPanelsGap); }

// The bar's position is taken as its upper edge: a bar at 900 that is 80 high ends at 820. Without
// a bar the result is 0.
float barBottom(const QuorvixScene::TitledBar& bar) {
    return bar.bar ? bar.bar->getPositionY() - bar.bar->getContentSize().height : 0;
}

Panels addPanels(Node* parent, float top, const std::string& playerText, const std::string& opponentText,
                 float nameSize, const std::string& opponentPicture) {
    Panels p;
    const float middle = parent->getContentSize().width / 2;
    p.player = Sprite::create(kPanel);
    p.opponent = Sprite::create(kPanel);
    // A frame shorter than a phone's gets smaller panels, so what follows them stays on it.
    const float scale = LayoutMetrics::fitScale(1);
    for (Sprite* panel : {p.player, p.opponent}) {
        parent->addChild(panel, 1);
        panel->setAnchorPoint(Vec2(0.5f, 0.5f));
        panel->setScale(scale);
    }
    // The content size does not include the scale, so it is multiplied in here. With top at 800, a
    // panel 300 high and a scale of 0.8, the height is 240, the centre 680 and the bottom 560.
    const float height = p.player->getContentSize().height * scale;
    const float centreY = top - height / 2;
    p.bottom = top - height;
    p.player->setPosition(Vec2(middle - kPanelOffset, centreY));
    p.opponent->setPosition(Vec2(middle + kPanelOffset, centreY));

    p.vs = Label::create("VS", kFont, kVsSize);
    p.vs->setColor(kTextColour);
    parent->addChild(p.vs, 1);
    p.vs->setAnchorPoint(Vec2(0.5f, 0.5f));
    p.vs->setPosition(Vec2(middle, centreY));

    // Negative, because addPanelLabel counts downwards: a panel 300 high gives -110, which is 110
    // above the centre and 40 below the upper edge. The panel's scale is left out since the label
    // is its child.
    const float nameDrop = -(p.player->getContentSize().height / 2 - 40);
    p.playerName = addPanelLabel(p.player, playerText, nameSize, 0, nameDrop);
    p.opponentName = addPanelLabel(p.opponent, opponentText, nameSize, 0, nameDrop);

    QVGameManager* manager = QVGameManager::sharedManager();
    p.playerPicture = profilePictureSprite(manager ? QVKeys::facebookUrl() : std::string());
    p.opponentPicture = profilePictureSprite(opponentPicture);
    for (auto [panel, picture] : {std::pair{p.player, p.playerPicture}, std::pair{p.opponent, p.opponentPicture}}) {
        // A picture that could not be made leaves its panel without one and its field in the
        // result null.
        if (!picture) continue;
        panel->addChild(picture, 1);
        placeAtCenter(picture, 0, 5);
    }
    return p;
}

}  // namespace qvmatchup
