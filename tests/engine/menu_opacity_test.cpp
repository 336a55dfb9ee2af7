// Opacity of menus on layers, as drawn: a transparent colour layer does not hide the menu
// put on it, while fading a menu or an item fades the pictures it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/Action.h"
#include "backends/headless/HeadlessRenderer.h"
#include "menu/Menu.h"
#include "render/Sprite.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

// Remembers every quad's texture and alpha of the last frame.
class RecordingRenderer : public HeadlessRenderer {
public:
    struct Quad {
        const Texture* texture;
        std::uint8_t alpha;
    };
    void beginFrame(Color4 clear) override {
        quads.clear();
        HeadlessRenderer::beginFrame(clear);
    }
    void drawQuad(const Texture* tex, const Affine& world, const Rect& local, const Rect& uv, Color4 color,
                  BlendFunc blend) override {
        quads.push_back({tex, color.a});
        HeadlessRenderer::drawQuad(tex, world, local, uv, color, blend);
    }
    // Alphas of the quads drawn with the sprite's texture, in drawing order.
    std::vector<int> alphasOf(const Node* sprite) const {
        std::vector<int> out;
        const auto* s = dynamic_cast<const Sprite*>(sprite);
        if (!s) return out;
        for (const Quad& q : quads)
            if (q.texture && q.texture == s->getTexture()) out.push_back(q.alpha);
        return out;
    }
    // Alphas of the untextured quads (colour layers).
    std::vector<int> plainAlphas() const {
        std::vector<int> out;
        for (const Quad& q : quads)
            if (!q.texture) out.push_back(q.alpha);
        return out;
    }
    std::vector<Quad> quads;
};

class MenuOpacity : public ::testing::Test {
protected:
    void SetUp() override {
        // Declared before the harness, so it outlives the director that draws with it.
        h.director()->setRenderer(&recorder);
        FileUtils::get()->setSearchPaths({std::string(QV_FIXTURES_DIR) + "/pictures"});
        scene = Scene::create();
        h.director()->runWithScene(scene);
        h.advance(1);
    }
    void TearDown() override {
        h.director()->setRenderer(&h.renderer());
        FileUtils::get()->reset();
    }
    // A window-sized colour layer at the given opacity holding a menu with one picture item.
    MenuItemImage* menuOnLayer(std::uint8_t layerOpacity) {
        layer = LayerColor::create(Color4{0, 0, 0, layerOpacity});
        menu = Menu::create();
        MenuItemImage* item = MenuItemImage::create("ball_96.png", "checker_128.png", nullptr, nullptr);
        menu->addChild(item);
        layer->addChild(menu);
        scene->addChild(layer);
        return item;
    }

    RecordingRenderer recorder;
    Harness h{Size(768, 1024)};
    Scene* scene = nullptr;
    LayerColor* layer = nullptr;
    Menu* menu = nullptr;
};

}  // namespace

TEST_F(MenuOpacity, AMenuOnATransparentColourLayerDrawsAtFullStrength) {
    MenuItemImage* item = menuOnLayer(0);
    h.advance(1);
    EXPECT_TRUE(recorder.plainAlphas().empty());  // the layer itself shows nothing
    EXPECT_EQ(recorder.alphasOf(item->getNormalImage()), (std::vector<int>{255}));
    EXPECT_EQ(item->getDisplayedOpacity(), 255);
    EXPECT_EQ(menu->getDisplayedOpacity(), 255);
}

TEST_F(MenuOpacity, ATranslucentColourLayerDrawsItselfOnlyTranslucent) {
    MenuItemImage* item = menuOnLayer(100);
    h.advance(1);
    EXPECT_EQ(recorder.plainAlphas(), (std::vector<int>{100}));
    EXPECT_EQ(recorder.alphasOf(item->getNormalImage()), (std::vector<int>{255}));
}

TEST_F(MenuOpacity, FadingTheMenuOrTheItemFadesThePictures) {
    MenuItemImage* item = menuOnLayer(0);
    menu->setOpacity(128);
    h.advance(1);
    EXPECT_EQ(recorder.alphasOf(item->getNormalImage()), (std::vector<int>{128}));
    item->setOpacity(128);
    h.advance(1);
    EXPECT_EQ(recorder.alphasOf(item->getNormalImage()), (std::vector<int>{64}));
    // The pressed picture, shown while pressed, is faded alike.
    item->selected();
    h.advance(1);
    EXPECT_TRUE(recorder.alphasOf(item->getNormalImage()).empty());
    EXPECT_EQ(recorder.alphasOf(item->getSelectedImage()), (std::vector<int>{64}));
    item->unselected();

    // A fade action on the menu reaches the pictures frame by frame.
    item->setOpacity(255);
    menu->setOpacity(255);
    menu->runAction(FadeTo::create(0.5f, 0));
    h.advanceSeconds(0.25f);
    std::vector<int> halfway = recorder.alphasOf(item->getNormalImage());
    ASSERT_EQ(halfway.size(), 1u);
    EXPECT_GT(halfway[0], 64);
    EXPECT_LT(halfway[0], 192);
    EXPECT_EQ(halfway[0], menu->getOpacity());
    h.advanceSeconds(0.3f);
    std::vector<int> end = recorder.alphasOf(item->getNormalImage());
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0], 0);
}

TEST_F(MenuOpacity, FadingTheLayerUnderAMenuLeavesTheMenuAlone) {
    MenuItemImage* item = menuOnLayer(255);
    layer->setOpacity(50);
    h.advance(1);
    EXPECT_EQ(recorder.plainAlphas(), (std::vector<int>{50}));
    EXPECT_EQ(recorder.alphasOf(item->getNormalImage()), (std::vector<int>{255}));
}
