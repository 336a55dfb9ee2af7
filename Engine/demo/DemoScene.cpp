/*
 * Builds one scene that exercises the engine's drawing, text, clipping and actions. setUpResources
 * and configureDirector belong before createScene, which loads pictures by relative name and lays
 * everything out from the director's window size. That size is read once, so nodes do not follow a
 * later resize.
 */
#include "demo/DemoScene.h"

#include <cmath>
#include <string>

#include "actions/Action.h"
#include "core/Director.h"
#include "render/ClippingNode.h"
#include "render/Label.h"
#include "render/RenderTexture.h"
#include "render/Sprite.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"

namespace demo {

using namespace kite;

namespace {

constexpr const char* kFont = "fonts/DejaVuSans.ttf";

std::string fixturesDir() {
#ifdef QV_FIXTURES_DIR
    return QV_FIXTURES_DIR;
#else
    // kite_demo is built without the test tree's definitions; the fixtures sit beside Engine/.
    std::string here = __FILE__;
    // Cuts the file name and climbs two levels: Engine/demo/DemoScene.cpp becomes
    // Engine/demo/../../tests/fixtures.
    return here.substr(0, here.find_last_of('/')) + "/../../tests/fixtures";
#endif
}

// An outline behind a label: the label drawn eight times around a circle into a render
// texture, in one colour, adding up coverage (source alpha, one).
RenderTexture* outline(Label* label, float width, Color3 colour) {
    if (!label->getTexture()) return nullptr;
    Size ts = label->getTexture()->getContentSize();
    // Leaves room for the offset on both sides: a 100 by 40 label with width 3 needs 106 by 46.
    auto* rt = RenderTexture::create(std::floor(ts.width + 2 * width), std::floor(ts.height + 2 * width));
    Vec2 pos = label->getPosition();
    Color3 keepColour = label->getColor();
    BlendFunc keepBlend = label->getBlendFunc();
    label->setColor(colour);
    label->setBlendFunc(kBlendAdditive);
    rt->begin();
    // Steps of 50 degrees run from 0 to 350, which makes the eight draws. The offset circles the
    // texture's centre, so at 0 degrees the label sits width points higher.
    for (int a = 0; a < 360; a += 50) {
        float r = degToRad(static_cast<float>(a));
        label->setPosition(ts.width / 2 + width + width * std::sin(r), ts.height / 2 + width + width * std::cos(r));
        rt->renderNode(label);
    }
    rt->end();
    // The scene shows this same label, so its position, colour and blend are put back.
    label->setPosition(pos);
    label->setColor(keepColour);
    label->setBlendFunc(keepBlend);
    rt->setPosition(pos);
    return rt;
}

// Pictures are sized in points so the demo looks alike in every resolution bucket, whatever
// the pixel size of the fixture pictures.
void fitWidth(Node* n, float points) {
    float w = n->getContentSize().width;
    // The scale is uniform, so the height follows: width 128 fitted to 150 gives about 1.17. A
    // zero width leaves the scale alone and avoids dividing by zero.
    if (w > 0) n->setScale(points / w);
}

void fitHeight(Node* n, float points) {
    float h = n->getContentSize().height;
    if (h > 0) n->setScale(points / h);
}

Label* text(const std::string& s, float size, Vec2 at, Color3 colour = colors::white) {
    Label* l = Label::create(s, kFont, size);
    l->setColor(colour);
    l->setPosition(at);
    return l;
}

}  // namespace

void setUpResources(const std::string& resourcesDir) {
    std::vector<std::string> paths;
    if (!resourcesDir.empty()) paths.push_back(resourcesDir);
    paths.push_back(fixturesDir());
    FileUtils::get()->setSearchPaths(paths);
    Label::mapSystemFont("Helvetica", kFont);
}

void configureDirector(int w, int h) {
    Director* d = Director::get();
    // Height 1136 gives 2, 1024 gives 1, and 800 or less gives about 0.63.
    float scale = h >= 1136 ? 2.0f : (h > 800 ? 1.0f : 483.0f / 768.0f);
    d->setFrameSize(Size(static_cast<float>(w), static_cast<float>(h)));
    d->setContentScaleFactor(scale);
    // The design width is fixed at 768 and the height keeps the frame's proportions, so 640 by
    // 1136 becomes 768 by 1363.2. w must not be zero.
    d->setDesignResolutionSize(768, 768.0f * static_cast<float>(h) / static_cast<float>(w), ResolutionPolicy::ShowAll);
    d->setAnimationInterval(1.0 / 60);
}

Scene* createScene() {
    Scene* scene = Scene::create();
    // Rows are placed downwards from top. The lowest sits at top - 1180, which is y 183.2 in a
    // window 1363.2 high.
    Size win = Director::get()->getWinSize();
    const float cx = win.width / 2, top = win.height;

    scene->addChild(LayerColor::create(Color4{24, 30, 58, 255}), -10);

    // Title with an outline made in a render texture.
    Label* title = text("Kite engine demo", 56, Vec2(cx, top - 90), Color3{255, 236, 140});
    scene->addChild(title, 2);
    // The outline is a snapshot of the title's shape and position, so later changes to the title
    // do not reach it.
    if (RenderTexture* rt = outline(title, 3, colors::black)) scene->addChild(rt, 1);
    scene->addChild(text("sprites, labels, layers, clipping, actions", 26, Vec2(cx, top - 150), Color3{170, 190, 255}));

    // Sprites: a picture, a flipped one, a JPEG, and a spinning ball.
    Sprite* checker = Sprite::create("pictures/checker_128.png");
    checker->setPosition(150, top - 300);
    fitWidth(checker, 150);
    scene->addChild(checker);
    Sprite* halves = Sprite::create("pictures/halves_64x32.png");
    halves->setPosition(340, top - 260);
    fitWidth(halves, 120);
    scene->addChild(halves);
    Sprite* flipped = Sprite::create("pictures/halves_64x32.png");
    flipped->setPosition(340, top - 340);
    fitWidth(flipped, 120);
    flipped->setFlipX(true);
    scene->addChild(flipped);
    Sprite* band = Sprite::create("pictures/band_40x24.jpg");
    band->setPosition(520, top - 300);
    fitWidth(band, 120);
    band->setRotation(-12);
    scene->addChild(band);
    Sprite* ball = Sprite::create("pictures/ball_96.png");
    ball->setPosition(670, top - 300);
    fitWidth(ball, 110);
    ball->runAction(RepeatForever::create(RotateBy::create(3, 360)));
    // The factors 1.25 and 0.8 multiply to 1, so each round ends at the scale it started from.
    ball->runAction(RepeatForever::create(Sequence::create(ScaleBy::create(0.6f, 1.25f), ScaleBy::create(0.6f, 0.8f))));
    scene->addChild(ball);

    // A half-transparent colour layer over the sprites' corner.
    LayerColor* veil = LayerColor::create(Color4{255, 120, 40, 128}, 300, 150);
    veil->setPosition(60, top - 470);
    scene->addChild(veil, 3);
    scene->addChild(text("half-transparent layer", 22, Vec2(210, top - 490), Color3{255, 200, 160}), 3);

    // Rotated label.
    Label* tilted = text("Rotated label", 40, Vec2(560, top - 470), Color3{140, 255, 170});
    tilted->setRotation(-20);
    scene->addChild(tilted);

    // A clipping window with a child larger than it, sliding back and forth.
    ClippingNode* clip = ClippingNode::create(Size(320, 180));
    clip->setPosition(60, top - 760);
    scene->addChild(clip);
    // Has the same place and size as the clipping node, showing the clip area as a faint panel.
    LayerColor* window = LayerColor::create(Color4{255, 255, 255, 40}, 320, 180);
    window->setPosition(60, top - 760);
    scene->addChild(window, -1);
    Sprite* big = Sprite::create("pictures/checker_128.png");
    fitWidth(big, 260);
    big->setPosition(160, 90);
    // The two moves cancel out, so repeats do not drift. At the far end the 260-wide picture spans
    // x 150 to 410, past the window's edge at 320.
    big->runAction(RepeatForever::create(Sequence::create(MoveBy::create(1.5f, Vec2(120, 0)), MoveBy::create(1.5f, Vec2(-120, 0)))));
    clip->addChild(big);
    Sprite* peek = Sprite::create("pictures/ball_96.png");
    peek->setPosition(300, 170);  // partly outside: clipped at the corner
    fitWidth(peek, 90);
    clip->addChild(peek);
    scene->addChild(text("clipped child", 22, Vec2(220, top - 790), Color3{200, 200, 200}));

    // Word-wrapped, centred text in a box.
    Label* boxed = Label::create("Text wraps at spaces inside its box, and each line is centred.", kFont, 26,
                                 Size(300, 180), HAlign::Center, VAlign::Center);
    // The label is placed by its centre, the box below by its corner: 425 + 150 = 575 and -760 +
    // 90 = -670, so they coincide.
    boxed->setPosition(575, top - 670);
    LayerColor* box = LayerColor::create(Color4{0, 0, 0, 90}, 300, 180);
    box->setPosition(425, top - 760);
    scene->addChild(box, 0);
    scene->addChild(boxed, 1);

    // Bitmap font, tinted and pulsing.
    BitmapLabel* score = BitmapLabel::create("SCORE 12345", "fonts/digits.fnt");
    score->setPosition(cx, top - 880);
    fitHeight(score, 64);
    scene->addChild(score);
    BitmapLabel* tinted = BitmapLabel::create("LEVEL 7 : AV TA", "fonts/digits.fnt");
    tinted->setColor(Color3{255, 210, 90});
    tinted->setPosition(cx, top - 950);
    fitHeight(tinted, 52);
    tinted->runAction(RepeatForever::create(Sequence::create(FadeTo::create(0.8f, 120), FadeTo::create(0.8f, 255))));
    scene->addChild(tinted);

    // A row of sprites fading and moving in turn.
    for (int i = 0; i < 6; ++i) {
        Sprite* s = Sprite::create("pictures/ball_96.png");
        fitWidth(s, 56);
        s->setPosition(120 + static_cast<float>(i) * 105, top - 1060);
        // Runs from 255 down to 80 for the sixth ball. With more than eight balls the value would
        // drop below zero and wrap in the cast.
        s->setOpacity(static_cast<std::uint8_t>(255 - i * 35));
        // The delay is inside the repeated sequence, so rounds last 1.0 to 1.5 seconds and the
        // balls drift out of step instead of keeping a fixed lag.
        s->runAction(RepeatForever::create(Sequence::create(
            DelayTime::create(0.1f * static_cast<float>(i)), MoveBy::create(0.5f, Vec2(0, 30)), MoveBy::create(0.5f, Vec2(0, -30)))));
        scene->addChild(s);
    }
    scene->addChild(text("missing picture below: an empty sprite, one log line", 20, Vec2(cx, top - 1140), Color3{150, 150, 150}));
    // No search path may contain this file, or the caption above stops being true.
    Sprite* missing = Sprite::create("pictures/no_such_picture.png");
    missing->setPosition(cx, top - 1180);
    scene->addChild(missing);
    return scene;
}

}  // namespace demo
