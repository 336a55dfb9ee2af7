#pragma once
// One row of the leaderboard table: rank, name and score (or wins) on a strip. The
// player's own row has the highlighted strip, and a guest's own name reads "(Me)" after it.

#include <string>
#include <unordered_map>

#include "base/Ptr.h"
#include "render/Label.h"
#include "render/Texture.h"
#include "render/Sprite.h"
#include "widgets/TableView.h"

class QVRankCell : public kite::TableViewCell {
public:
    static constexpr const char* kFont = "Kronika.ttf";
    static constexpr float kFontSize = 30;
    static constexpr const char* kRowPicture = "rankScene/colm.png";
    static constexpr const char* kOwnRowPicture = "rankScene/colm_hvr.png";
    // Where the rank's centre sits from the left edge and the value's from the right edge.
    static constexpr float kRankFromLeft = 81;
    static constexpr float kValueFromRight = 100;
    // The width a name may take: the name column, between the separators, less a margin.
    static constexpr float kNameRoom = 330;

    // Pictures of row texts already drawn, by text: ranks, names and scores repeat from list
    // to list, and a label of a known text shows the same picture instead of drawing it.
    using TextPictures = std::unordered_map<std::string, kite::Ptr<kite::Texture>>;
    // Past this many pictures the collection starts over.
    static constexpr std::size_t kMaxTextPictures = 512;

    // An autoreleased cell for the row; userId tells whether it is the player's own. With
    // pictures, known texts are not drawn again and new ones are added.
    static QVRankCell* create(const std::string& userId, const std::string& rank, const std::string& name,
                              const std::string& valueText, TextPictures* pictures = nullptr);
    using kite::TableViewCell::init;  // the plain init() stays in sight beside this one
    bool init(const std::string& userId, const std::string& rank, const std::string& name,
              const std::string& valueText, TextPictures* pictures);
    // A row label of text in the table's font, its picture shared through pictures.
    static kite::Label* rowLabel(const std::string& text, TextPictures* pictures);

    // The name as shown: "(Me)" appended to a guest's own name.
    static std::string shownName(const std::string& name, bool ownRow);

    bool ownRow = false;
    kite::Sprite* background = nullptr;
    kite::Label* rankLabel = nullptr;
    kite::Label* nameLabel = nullptr;
    kite::Label* valueLabel = nullptr;
};
