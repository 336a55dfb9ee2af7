#pragma once
// What the aspect layout tests look at on a settled screen: the frames (3:4 tablets, 9:16
// and 3:5 phones, a 9:19.5 tall phone) and the check that every button that shows lies
// inside the frame, below the banner and (unless it sits on the bar itself) below the top
// bars, and is selected by a touch at its centre, so nothing covers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Director.h"
#include "menu/MenuItem.h"
#include "render/Sprite.h"
#include "support/Harness.h"
#include "widgets/TableView.h"

#include "Classes/BlockingLayers.h"
#include "Classes/GameApp.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/HostEntries.h"
#include "Classes/QuorvixScene.h"

namespace qvtest::layout {

struct Frame {
    const char* name;
    int width, height;
};

inline constexpr Frame kFrames[] = {
    {"tablet 3:4 bucket 2", 720, 960}, {"tablet 3:4 bucket 0", 1536, 2048}, {"phone 9:16", 720, 1280},
    {"phone 9:16 bucket 2", 540, 960}, {"phone 3:5", 480, 800},             {"tall 9:19.5", 432, 936},
};

inline kite::Size frameSize(const Frame& f) {
    return kite::Size(static_cast<float>(f.width), static_cast<float>(f.height));
}

// The banner a phone of that width reports, as the tour shows it.
inline void reportPhoneBanner(const Frame& f) {
    HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(f.width) / 320.0f + 0.5f));
}

// A parameter name gtest accepts: the screen's and the frame's, letters and digits only.
inline std::string caseName(const std::string& screen, const Frame& f) {
    std::string n = screen + "_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

// A node's rectangle in window points (its content through its world transform).
inline kite::Rect worldRect(const kite::Node* node) {
    using kite::Vec2;
    kite::Size s = node->getContentSize();
    Vec2 corners[] = {node->convertToWorldSpace(Vec2(0, 0)), node->convertToWorldSpace(Vec2(s.width, 0)),
                      node->convertToWorldSpace(Vec2(0, s.height)), node->convertToWorldSpace(Vec2(s.width, s.height))};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return kite::Rect(x0, y0, x1 - x0, y1 - y0);
}

inline bool shows(const kite::Node* node) {
    for (const kite::Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

inline bool inside(const kite::Node* node, const kite::Node* ancestor) {
    for (const kite::Node* n = node; n; n = n->getParent())
        if (n == ancestor) return true;
    return false;
}

inline std::string describe(const kite::Rect& r) {
    std::ostringstream o;
    o << "(" << r.minX() << ", " << r.minY() << ") - (" << r.maxX() << ", " << r.maxY() << ")";
    return o.str();
}

// The dialog last added to the screen or to the running scene.
inline kite::Node* topDialog(QuorvixScene* screen) {
    for (kite::Node* parent : {static_cast<kite::Node*>(screen), static_cast<kite::Node*>(screen->getParent())}) {
        if (!parent) continue;
        const auto& children = parent->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (dynamic_cast<BlockingLayer*>(*it)) return *it;
    }
    return nullptr;
}

// The table view a node scrolls in, if any.
inline const kite::TableView* tableOf(const kite::Node* node) {
    for (const kite::Node* n = node->getParent(); n; n = n->getParent())
        if (auto* t = dynamic_cast<const kite::TableView*>(n)) return t;
    return nullptr;
}

// What of a button the player sees: a label item may take touches around its text (the
// alphabet index reaches past the edge of the window by design); its text is what must show.
inline kite::Rect shownRect(const kite::MenuItem* item) {
    if (auto* label = dynamic_cast<const kite::MenuItemLabel*>(item))
        if (const kite::Node* text = label->getLabel()) return worldRect(text);
    return worldRect(item);
}

// Checks the buttons under root (the screen, or a dialog on it) leaving out those under
// skip; returns how many it looked at. A button on a table row is looked at when its row
// lies wholly in the table's view (one half scrolled out is reached by scrolling). Each
// table itself must begin below the banner and the top bars, and the rows in its view lie
// across the frame; its view may reach past the lower edge (some lists are given a drop).
inline int checkButtons(Harness& harness, QuorvixScene* screen, kite::Node* root, kite::Node* skip = nullptr) {
    using kite::MenuItem;
    using kite::Rect;
    const kite::Size win = kite::Director::get()->getWinSize();
    // Screens that hide the banner may use the top of the window.
    const float belowBanner = win.height - (screen->needToAddBanner() ? LayoutMetrics::bannerHeightPoints() : 0);
    const float slack = 0.5f;  // rounding of the transforms

    // The top bars: full-width pictures hanging from the banner's lower edge, and those
    // hanging from such a bar (the hub's button bar under its title). A dialog covers them,
    // so its buttons may lie over them.
    std::vector<std::pair<const kite::Node*, float>> bars;  // bar, its lower edge
    if (root == screen) {
        std::vector<std::pair<const kite::Node*, Rect>> wide;
        for (kite::Sprite* sprite : harness.findAll<kite::Sprite>(screen)) {
            if (!shows(sprite) || dynamic_cast<MenuItem*>(sprite->getParent())) continue;
            Rect r = worldRect(sprite);
            if (r.size.width >= 0.9f * win.width && r.size.height < win.height / 4) wide.emplace_back(sprite, r);
        }
        float lowest = belowBanner;
        for (bool found = true; found;) {
            found = false;
            for (const auto& [sprite, r] : wide)
                if (std::abs(r.maxY() - lowest) <= 4 && r.minY() < lowest - 1) {
                    bars.emplace_back(sprite, r.minY());
                    lowest = r.minY();
                    found = true;
                }
        }
    }
    auto checkTop = [&](const kite::Node* node, const Rect& r) {
        EXPECT_LE(r.maxY(), belowBanner + slack) << "under the banner";
        // A button on a bar stays on it; everything else lies below the lowest bar.
        for (const auto& [bar, lower] : bars)
            if (inside(node, bar)) return;
        for (const auto& [bar, lower] : bars) EXPECT_LE(r.maxY(), lower + slack) << "under the top bar";
    };
    auto checkAcross = [&](const Rect& r) {
        EXPECT_GE(r.minX(), -slack);
        EXPECT_LE(r.maxX(), win.width + slack);
    };

    int looked = 0;
    for (MenuItem* item : harness.findAll<MenuItem>(root)) {
        if (!shows(item) || !item->isEnabled() || (skip && inside(item, skip))) continue;
        // A toggle's states are items of their own, shown through the toggle.
        if (dynamic_cast<MenuItem*>(item->getParent())) continue;
        Rect r = shownRect(item);
        if (const kite::TableView* table = tableOf(item)) {
            Rect view = worldRect(table);
            if (r.minY() < view.minY() - slack || r.maxY() > view.maxY() + slack) continue;
        }
        ++looked;
        SCOPED_TRACE(Harness::className(typeid(*item)) + " tag " + std::to_string(item->getTag()) + " at " +
                     describe(r));
        checkAcross(r);
        EXPECT_GE(r.minY(), -slack);
        checkTop(item, r);

        // A touch at its centre reaches this item and no other; cancelled, so nothing runs.
        kite::Vec2 centre = Harness::centreOf(item);
        harness.touchDown(centre);
        EXPECT_TRUE(item->isSelected()) << "a touch at its centre does not reach it";
        harness.touchCancel(centre);
        EXPECT_FALSE(item->isSelected());
    }

    for (kite::TableView* table : harness.findAll<kite::TableView>(root)) {
        if (!shows(table) || (skip && inside(table, skip))) continue;
        Rect view = worldRect(table);
        SCOPED_TRACE("the table at " + describe(view));
        checkTop(table, view);
        EXPECT_LT(view.minY(), view.maxY()) << "no room for a row";
        for (const auto& cell : table->usedCells()) {
            Rect r = worldRect(cell.get());
            if (r.maxY() <= view.minY() || r.minY() >= view.maxY()) continue;
            SCOPED_TRACE("its row at " + describe(r));
            checkAcross(r);
        }
    }
    return looked;
}

}  // namespace qvtest::layout
