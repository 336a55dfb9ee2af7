/*
 * Builds one leaderboard row: a strip picture that sets the cell's size, with three labels laid
 * over it. create runs init, init gets its labels from rowLabel, and rowLabel keeps drawn texts in
 * a map the caller passes in, so rows built with the same map share their pictures.
 */
#include "Classes/QVRankCell.h"

#include "Classes/QVKeys.h"

using namespace kite;

Label* QVRankCell::rowLabel(const std::string& text, TextPictures* pictures) {
    if (pictures) {
        auto known = pictures->find(text);
        if (known != pictures->end()) return Label::createSharing(text, kFont, kFontSize, known->second.get());
    }
    Label* label = Label::create(text, kFont, kFontSize);
    if (label && pictures && label->getTexture()) {
        // The map is emptied before the insert, so with 512 texts held the next new one leaves
        // just itself in it.
        if (pictures->size() >= kMaxTextPictures) pictures->clear();
        (*pictures)[text] = label->getTexture();
    }
    return label;
}

QVRankCell* QVRankCell::create(const std::string& userId, const std::string& rank, const std::string& name,
                               const std::string& valueText, TextPictures* pictures) {
    auto* cell = new QVRankCell();
    if (!cell->init(userId, rank, name, valueText, pictures)) {
        // A refused cell still holds the reference from new, so it is released here.
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

// Only the first five characters count: "Guest42" becomes "Guest42(Me)", while a shorter name
// simply compares unequal.
std::string QVRankCell::shownName(const std::string& name, bool own) {
    // A guest has no picture or Facebook name to recognise; the mark tells them which is theirs.
    if (own && name.compare(0, 5, "Guest") == 0) return name + "(Me)";
    return name;
}

bool QVRankCell::init(const std::string& userId, const std::string& rank, const std::string& name,
                      const std::string& valueText, TextPictures* pictures) {
    if (!TableViewCell::init()) return false;
    // Set before the strip and the name are made, since both depend on it.
    ownRow = userId == QVKeys::userId();

    background = Sprite::create(ownRow ? kOwnRowPicture : kRowPicture);
    if (!background) return false;
    const Size size = background->getContentSize();
    setContentSize(size);
    addChild(background);
    background->setPosition(Vec2(size.width / 2, size.height / 2));

    const float middle = size.height / 2;
    rankLabel = rowLabel(rank, pictures);
    nameLabel = rowLabel(shownName(name, ownRow), pictures);
    valueLabel = rowLabel(valueText, pictures);
    if (!rankLabel || !nameLabel || !valueLabel) return false;
    addChild(rankLabel, 1);
    addChild(nameLabel, 1);
    addChild(valueLabel, 1);
    rankLabel->setPosition(Vec2(kRankFromLeft, middle));
    nameLabel->setPosition(Vec2(size.width / 2, middle));
    // A long name is drawn smaller rather than over the rank or the value.
    const float nameWidth = nameLabel->getContentSize().width;
    // A name 660 wide gets scale 330 / 660 = 0.5.
    if (nameWidth > kNameRoom) nameLabel->setScale(kNameRoom / nameWidth);
    valueLabel->setPosition(Vec2(size.width - kValueFromRight, middle));
    return true;
}
