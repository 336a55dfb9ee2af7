/*
 * Runs a kite ParticleSystem from an effect plist on disk, through emission in a scene, to the
 * triangles handed to a renderer. Typically a test writes baseKeys with a few overrides into a
 * temporary directory, creates the system from that path and lets stage put it in a running scene.
 * Frames stepped through the harness then drive it, and the expected particle counts follow from
 * rate, life and step length. The fixture collects log lines in a list, so a load that fails can
 * be checked for exactly one message. Drawing is checked by visiting the nodes with a renderer
 * that records its calls.
 */
#include "widgets/ParticleSystem.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "support/Harness.h"
#include "support/TempDir.h"

using namespace kite;

namespace {

// An eighth of a second is exact in a binary float, so eight steps add up to exactly one second.
// Tests can therefore name the frame in which emission ends or a particle dies, with no rounding
// drift.
constexpr float kDt = 0.125f;

// Emitter keys as the content files write them; tests override a few.
std::map<std::string, std::string> baseKeys() {
    // The values are whole plist elements, tags included, so an override can change the type of a
    // value as well as its amount. The variances are zero, which makes all particles alike unless
    // a test asks for spread. With duration -1 emission keeps going, and tests that step several
    // frames without an override rely on that.
    return {
        {"maxParticles", "<integer>64</integer>"},  // with a 2 s life: 32 per second
        {"duration", "<real>-1</real>"},
        {"emitterType", "<integer>0</integer>"},
        {"angle", "<real>90</real>"},
        {"angleVariance", "<real>0</real>"},
        {"speed", "<real>0</real>"},
        {"speedVariance", "<real>0</real>"},
        {"gravityx", "<real>0</real>"},
        {"gravityy", "<real>0</real>"},
        {"particleLifespan", "<real>2</real>"},
        {"particleLifespanVariance", "<real>0</real>"},
        {"startParticleSize", "<real>16</real>"},
        {"startParticleSizeVariance", "<real>0</real>"},
        {"finishParticleSize", "<real>16</real>"},
        {"finishParticleSizeVariance", "<real>0</real>"},
        {"startColorRed", "<real>1</real>"},
        {"startColorGreen", "<real>1</real>"},
        {"startColorBlue", "<real>1</real>"},
        {"startColorAlpha", "<real>0.5</real>"},
        {"startColorVarianceRed", "<real>0</real>"},
        {"startColorVarianceGreen", "<real>0</real>"},
        {"startColorVarianceBlue", "<real>0</real>"},
        {"startColorVarianceAlpha", "<real>0</real>"},
        {"finishColorRed", "<real>1</real>"},
        {"finishColorGreen", "<real>1</real>"},
        {"finishColorBlue", "<real>1</real>"},
        {"finishColorAlpha", "<real>0.5</real>"},
        {"finishColorVarianceRed", "<real>0</real>"},
        {"finishColorVarianceGreen", "<real>0</real>"},
        {"finishColorVarianceBlue", "<real>0</real>"},
        {"finishColorVarianceAlpha", "<real>0</real>"},
        {"sourcePositionVariancex", "<real>0</real>"},
        {"sourcePositionVariancey", "<real>0</real>"},
        {"rotationStart", "<real>0</real>"},
        {"rotationStartVariance", "<real>0</real>"},
        {"rotationEnd", "<real>0</real>"},
        {"rotationEndVariance", "<real>0</real>"},
        {"blendFuncSource", "<integer>770</integer>"},
        {"blendFuncDestination", "<integer>1</integer>"},
        {"textureFileName", "<string>spark.png</string>"},
    };
}

// Keys come out in the map's sorted order, not in the order baseKeys lists them. Nothing is
// escaped, so a value must already be well-formed XML unless a test wants a broken file.
std::string plistText(const std::map<std::string, std::string>& keys) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    for (auto& [k, v] : keys) s += "  <key>" + k + "</key>\n  " + v + "\n";
    return s + "</dict>\n</plist>\n";
}

// The unnamed stream closes at the end of the statement, so the text is on disk before the caller
// opens the file. Binary mode keeps line ends as given.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The ASSERT macros need a function that returns void, and they leave only this function: the
// caller runs on with the test already marked as failed.
void writePng(const std::string& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// Keeps what the system hands the renderer.
class TriangleLog : public HeadlessRenderer {
public:
    // Vertices and indices are copied, because the arrays passed to drawTriangles need not outlive
    // the call. The texture is kept by address only, enough to compare it with the system's own.
    struct Call {
        const Texture* tex;
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        BlendFunc blend;
    };
    std::vector<Call> calls;
    // vc and ic count elements, not bytes or triangles: four particles arrive as 16 vertices and
    // 24 indices. The call is then passed on, so the base class still sees each draw.
    void drawTriangles(const Texture* tex, const Vertex* v, int vc, const int* ix, int ic, BlendFunc b) override {
        calls.push_back({tex, std::vector<Vertex>(v, v + vc), std::vector<int>(ix, ix + ic), b});
        HeadlessRenderer::drawTriangles(tex, v, vc, ix, ic, b);
    }
};

// Members are built before the constructor body runs, so the directory and the harness are both
// ready when the body creates fx and its picture.
class ParticleSystemTest : public ::testing::Test {
protected:
    ParticleSystemTest() : h({768, 1024}) {
        fxDir = dir.file("fx");
        ::mkdir(fxDir.c_str(), 0700);
        // Lies beside the effect files because baseKeys names the texture without a directory. The
        // width of 8 is what the loading test looks for.
        writePng(fxDir + "/spark.png", 8, 8);
        // Installed last, so lines logged while the harness starts do not count in tests that
        // expect an exact number of lines.
        setLogSink([this](const std::string& l) { logLines.push_back(l); });
    }
    ~ParticleSystemTest() override {
        // The sink holds a pointer to this fixture. It has to go before logLines is destroyed, or
        // a later log line would be pushed into a dead vector.
        setLogSink(nullptr);
        // Search paths added through the shared FileUtils by one test must not reach the next.
        FileUtils::get()->reset();
    }

    // An override replaces a base value or adds a new key. The default name is the same for each
    // call, so a second call without a name overwrites the first file; tests that load two systems
    // this way pass equal keys both times.
    std::string writeEffect(const std::map<std::string, std::string>& overrides = {}, const std::string& name = "star.plist") {
        auto keys = baseKeys();
        for (auto& [k, v] : overrides) keys[k] = v;
        std::string path = fxDir + "/" + name;
        writeFile(path, plistText(keys));
        return path;
    }

    // A running scene holding the system at (100, 200); the scene has entered.
    ParticleSystem* stage(ParticleSystem* p) {
        Scene* s = Scene::create();
        // Set before the first update, so that particles are born at (100, 200) from the start.
        // The first step a test takes after stage is the first one that emits: with the base keys,
        // 4 particles.
        p->setPosition(100, 200);
        s->addChild(p);
        h.director()->runWithScene(s);
        h.advance(1, kDt);  // enters at the end of this frame: no update yet
        return p;
    }

    // Declaration order matters: h comes last and is destroyed first, while the directory and the
    // log list still exist.
    qvtest::TempDir dir;
    std::string fxDir;
    std::vector<std::string> logLines;
    qvtest::Harness h;
};

}  // namespace

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TEST_F(ParticleSystemTest, LoadsTheFileAndTheTextureBesideIt) {
    ParticleSystem* p = ParticleSystem::create(writeEffect({{"angle", "<real>45</real>"}}));
    EXPECT_TRUE(p->isLoaded());
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(p->getTotalParticles(), 64);
    EXPECT_FLOAT_EQ(p->getConfig().angle, 45);
    // The getter gives the blend as the file states it; the premultiplied form shows up in the
    // draw call, which QuadsArePremultipliedAndCentredOnTheParticles checks.
    EXPECT_EQ(p->getBlendFunc(), kBlendAdditive);
    ASSERT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 8);
    // Only the tail is compared, since the front of the path is the temporary directory.
    EXPECT_NE(p->getTexture()->getPath().find("/fx/spark.png"), std::string::npos);
}

TEST_F(ParticleSystemTest, FindsTheTextureThroughTheSearchPaths) {
    std::string other = dir.file("pictures");
    ::mkdir(other.c_str(), 0700);
    // The effect lies in fx, where there is no glow.png, so looking beside the file is not enough
    // and the search paths must supply it. Its width of 4 tells it from spark.png, which is 8
    // wide.
    writePng(other + "/glow.png", 4, 4);
    FileUtils::get()->addSearchPathFront(other);
    // Needed for the short name further down: star.plist, the default name in writeEffect, is
    // found only if fx itself is searched.
    FileUtils::get()->addSearchPathFront(fxDir);
    ParticleSystem* p = ParticleSystem::create(writeEffect({{"textureFileName", "<string>glow.png</string>"}}));
    ASSERT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 4);
    // The effect itself by its short name, through the search paths too.
    ParticleSystem* q = ParticleSystem::create("star.plist");
    EXPECT_TRUE(q->isLoaded());
}

TEST_F(ParticleSystemTest, MissingFileGivesAnEmptySystemAndOneLogLine) {
    ParticleSystem* p = stage(ParticleSystem::create("nowhere/starPartical.plist"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->isLoaded());
    // ASSERT rather than EXPECT, because the next line reads logLines[0].
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("nowhere/starPartical.plist"), std::string::npos);
    // Drops what the frame inside stage counted. The 20 frames after it must neither draw nor add
    // a log line, so the failure is reported once and not once per frame.
    h.renderer().resetStats();
    h.advance(20, kDt);
    EXPECT_EQ(p->getParticleCount(), 0);
    EXPECT_EQ(h.renderer().stats().drawCalls, 0u);
    EXPECT_EQ(logLines.size(), 1u);
}

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only characters gtest allows there.
struct BadFile {
    const char* name;
    std::string text;
};

// The fixture already brings ::testing::Test, so WithParamInterface is added instead of
// TestWithParam, which would bring a second copy of that base.
class ParticleSystemBadFile : public ParticleSystemTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ParticleSystemBadFile, GivesAnEmptySystemAndOneLogLine) {
    std::string path = fxDir + "/bad.plist";
    writeFile(path, GetParam().text);
    ParticleSystem* p = stage(ParticleSystem::create(path));
    EXPECT_FALSE(p->isLoaded());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("bad.plist"), std::string::npos) << logLines[0];
    h.advance(10, kDt);
    EXPECT_EQ(p->getParticleCount(), 0);
    // Zero even for wrongType and badBlend, whose files state 64 particles: one bad value leaves
    // nothing of the rest in force.
    EXPECT_EQ(p->getTotalParticles(), 0);
}

// The lambdas are called on the spot, because Values takes finished objects. Cutting at 300
// characters gets past the header and stops with the dict still open.
INSTANTIATE_TEST_SUITE_P(
    Files, ParticleSystemBadFile,
    ::testing::Values(
        BadFile{"empty", ""},
        BadFile{"truncated", plistText(baseKeys()).substr(0, 300)},
        BadFile{"notXml", "maxParticles = 64"},
        BadFile{"wrongType", [] {
                    auto k = baseKeys();
                    // A well-formed plist with text where a number belongs. PlistValue's lenient
                    // readers would fall back to a default for such text; an effect that holds it
                    // does not load.
                    k["speed"] = "<string>fast</string>";
                    return plistText(k);
                }()},
        BadFile{"arrayRoot", "<plist version=\"1.0\"><array><real>1</real></array></plist>"},
        BadFile{"badBlend", [] {
                    auto k = baseKeys();
                    k["blendFuncSource"] = "<integer>99</integer>";
                    return plistText(k);
                }()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Running in a scene
// ---------------------------------------------------------------------------

TEST_F(ParticleSystemTest, EmitsAtTheFileRate) {
    ParticleSystem* p = stage(ParticleSystem::create(writeEffect()));
    EXPECT_EQ(p->getParticleCount(), 0);
    // Six steps make 0.75 s, short of the 2 s life, and 24 particles stay below the maximum of 64.
    // Nothing dies and no cap is reached, so the count grows by the same amount in each frame.
    for (int frame = 1; frame <= 6; ++frame) {
        h.advance(1, kDt);
        EXPECT_EQ(p->getParticleCount(), 4 * frame) << frame;  // 32/s for 1/8 s
    }
}

TEST_F(ParticleSystemTest, ParticlesDieAfterTheirLife) {
    ParticleSystem* p = stage(ParticleSystem::create(
        writeEffect({{"duration", "<real>0.125</real>"}, {"particleLifespan", "<real>1</real>"}})));
    h.advance(1, kDt);  // 64/s for one frame
    EXPECT_EQ(p->getParticleCount(), 8);
    EXPECT_FALSE(p->isActive());
    // Particles age in the step that emits them as well: 0.125 s after the first frame, 7 * 0.125
    // = 0.875 s after these six, and exactly 1 s after the next.
    h.advance(6, kDt);
    EXPECT_EQ(p->getParticleCount(), 8);
    h.advance(1, kDt);  // one second after their birth
    EXPECT_EQ(p->getParticleCount(), 0);
    EXPECT_EQ(p->getParent(), h.runningScene());  // not asked to go
}

TEST_F(ParticleSystemTest, DurationEndsEmission) {
    // 320 particles over a 10 s life keep the rate at 32 per second, while the long life makes
    // sure that none dies during the twelve steps counted here.
    ParticleSystem* p = stage(ParticleSystem::create(
        writeEffect({{"duration", "<real>0.5</real>"}, {"particleLifespan", "<real>10</real>"},
                     {"maxParticles", "<integer>320</integer>"}})));
    h.advance(3, kDt);
    EXPECT_TRUE(p->isActive());
    h.advance(1, kDt);
    EXPECT_FALSE(p->isActive());
    h.advance(8, kDt);
    EXPECT_EQ(p->getParticleCount(), 16);  // 32/s for half a second
    // Drops the 16 living particles at once and starts the emission time again, so the next step
    // gives 4, as in a new system.
    p->resetSystem();
    EXPECT_TRUE(p->isActive());
    EXPECT_EQ(p->getParticleCount(), 0);
    h.advance(1, kDt);
    EXPECT_EQ(p->getParticleCount(), 4);
}

TEST_F(ParticleSystemTest, AutoRemoveTakesTheFinishedSystemAway) {
    ParticleSystem* p = stage(ParticleSystem::create(
        writeEffect({{"duration", "<real>0.25</real>"}, {"particleLifespan", "<real>0.5</real>"}})));
    p->setAutoRemoveOnFinish(true);
    // Fetched while the system is still in the tree. Once auto-removal has taken p away it must
    // not be touched, so the later checks ask the scene.
    Scene* scene = h.runningScene();
    h.advance(2, kDt);  // emission over
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    h.advance(2, kDt);  // the last particles, born in the second step, age four steps
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    // In the fifth step the particles born in the second reach 4 * 0.125 = 0.5 s, their whole
    // life, and the node leaves in that same frame.
    h.advance(1, kDt);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    h.advance(2, kDt);  // gone for good, and nothing ran on it afterwards
}

TEST_F(ParticleSystemTest, StopSystemLetsTheLastParticlesFinish) {
    ParticleSystem* p = stage(ParticleSystem::create(writeEffect({{"particleLifespan", "<real>0.5</real>"}})));
    p->setAutoRemoveOnFinish(true);
    Scene* scene = h.runningScene();
    h.advance(4, kDt);
    int alive = p->getParticleCount();
    EXPECT_GT(alive, 0);
    // With duration -1 this call is what ends emission. Living particles keep their time: the
    // oldest go in the next step, and those born in the fourth step are gone three steps after the
    // stop, well within the five taken here. After that p may no longer be used.
    p->stopSystem();
    h.advance(1, kDt);
    EXPECT_LT(p->getParticleCount(), alive);
    h.advance(4, kDt);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

TEST_F(ParticleSystemTest, DrawsEveryParticleInOneCall) {
    ParticleSystem* p = stage(ParticleSystem::create(writeEffect()));
    h.advance(5, kDt);
    ASSERT_EQ(p->getParticleCount(), 20);
    // Only the sixth frame is counted. It emits before it draws, so 24 particles are expected, not
    // the 20 checked above, and two triangles each make 48.
    h.renderer().resetStats();
    h.advance(1, kDt);
    EXPECT_EQ(h.renderer().stats().drawCalls, 1u);
    EXPECT_EQ(h.renderer().stats().triangles, 2u * 24);
}

TEST_F(ParticleSystemTest, QuadsArePremultipliedAndCentredOnTheParticles) {
    ParticleSystem* p = stage(ParticleSystem::create(writeEffect()));
    h.advance(1, kDt);
    ASSERT_EQ(p->getParticleCount(), 4);
    TriangleLog log;
    // Visiting directly draws without stepping time, so the same four particles are seen. Identity
    // and opacity 255 leave positions and colours as the system itself computes them.
    h.runningScene()->visit(log, Affine::identity(), 255);
    ASSERT_EQ(log.calls.size(), 1u);
    const auto& c = log.calls[0];
    EXPECT_EQ(c.tex, p->getTexture());
    ASSERT_EQ(c.vertices.size(), 16u);
    ASSERT_EQ(c.indices.size(), 24u);
    // Straight-alpha SRC_ALPHA becomes ONE: the colours below already carry the alpha.
    EXPECT_EQ(c.blend, (BlendFunc{BlendFactor::One, BlendFactor::One}));
    for (int q = 0; q < 4; ++q) {
        // Starts outside any position in use, so the first vertex sets both corners.
        Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (int k = 0; k < 4; ++k) {
            const Vertex& v = c.vertices[static_cast<std::size_t>(q * 4 + k)];
            lo = Vec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
            hi = Vec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
            // Alpha 0.5 gives 127.5 of 255, rounded to 128. Red, green and blue are 1 in the file
            // and come out as 128 too, because they are multiplied by the alpha.
            EXPECT_EQ(v.color, (Color4{128, 128, 128, 128}));
        }
        EXPECT_NEAR(hi.x - lo.x, 16, 1e-3);  // size 16, no rotation
        EXPECT_NEAR(hi.y - lo.y, 16, 1e-3);
        EXPECT_NEAR((lo.x + hi.x) / 2, 100, 1e-3);  // speed 0: all at the emitter
        EXPECT_NEAR((lo.y + hi.y) / 2, 200, 1e-3);
        for (int k = 0; k < 6; ++k) {
            int ix = c.indices[static_cast<std::size_t>(q * 6 + k)];
            // Quad q may use only its own four vertices, 4 to 7 for q = 1; an index outside them
            // would stretch a triangle between two particles.
            EXPECT_GE(ix, q * 4);
            EXPECT_LT(ix, q * 4 + 4);
        }
    }
    // A fully transparent system still makes its draw call. All four channels must reach 0, since
    // One, One adds the colour to the picture whatever its alpha says.
    p->setOpacity(0);
    log.calls.clear();
    h.runningScene()->visit(log, Affine::identity(), 255);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].vertices[0].color, (Color4{0, 0, 0, 0}));
}

TEST_F(ParticleSystemTest, FreeParticlesStayBehindGroupedOnesFollow) {
    ParticleSystem* fr = stage(ParticleSystem::create(writeEffect()));
    ParticleSystem* gr = ParticleSystem::create(writeEffect());
    gr->setPositionType(ParticleSystem::PositionType::Grouped);
    gr->setPosition(100, 200);
    h.runningScene()->addChild(gr);
    h.advance(2, kDt);  // added to a running scene: both emit from the next frame
    ASSERT_EQ(fr->getParticleCount(), 8);
    ASSERT_EQ(gr->getParticleCount(), 8);
    // Both nodes move with no frame stepped in between, so no particle is born at 300 and the
    // position type alone explains the difference.
    fr->setPosition(300, 200);
    gr->setPosition(300, 200);
    TriangleLog log;
    fr->visit(log, Affine::identity(), 255);
    gr->visit(log, Affine::identity(), 255);
    ASSERT_EQ(log.calls.size(), 2u);
    // Corners 0 and 2 lie opposite each other, so their mean is the centre. The first quad is
    // enough, as speed 0 keeps all particles together.
    auto centreX = [](const TriangleLog::Call& c) { return (c.vertices[0].pos.x + c.vertices[2].pos.x) / 2; };
    EXPECT_NEAR(centreX(log.calls[0]), 100, 1e-3);  // born at 100, stays there
    EXPECT_NEAR(centreX(log.calls[1]), 300, 1e-3);  // moves with the node
}

TEST_F(ParticleSystemTest, SameSeedSameParticles) {
    // Without variance any two systems would match and the seed would prove nothing.
    auto spread = std::map<std::string, std::string>{
        {"speed", "<real>60</real>"}, {"speedVariance", "<real>40</real>"}, {"angleVariance", "<real>180</real>"}};
    ParticleSystem* a = ParticleSystem::create(writeEffect(spread));
    ParticleSystem* b = ParticleSystem::create(writeEffect(spread));
    // Seeded before the first update, because emission starts there. Both systems then take the
    // same steps, so the positions can be compared exactly.
    a->setSeed(42);
    b->setSeed(42);
    for (int f = 0; f < 5; ++f) {
        a->update(kDt);
        b->update(kDt);
    }
    ASSERT_EQ(a->getParticleCount(), 20);
    ASSERT_EQ(b->getParticleCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a->getEmitter().particles()[i].pos, b->getEmitter().particles()[i].pos);
}

// The effects the game ships (make test generates the content first).
TEST_F(ParticleSystemTest, LoadsTheShippedEffects) {
    const std::string root = QV_RESOURCES_DIR;
    ASSERT_TRUE(FileUtils::exists(root + "/starPartical.plist")) << "no generated content in " << root << " (make content)";
    for (const char* name : {"starPartical.plist", "starPartical2.plist"}) {
        // Cleared for each effect, so a line logged for the first is not blamed on the second.
        logLines.clear();
        ParticleSystem* p = ParticleSystem::create(root + "/" + name);
        EXPECT_TRUE(p->isLoaded()) << name;
        EXPECT_TRUE(logLines.empty()) << name << ": " << (logLines.empty() ? "" : logLines[0]);
        EXPECT_NE(p->getTexture(), nullptr) << name;
        EXPECT_GT(p->getTotalParticles(), 0) << name;
        EXPECT_GT(p->getConfig().duration, 0) << name;  // a burst, so auto-removal can end it
        p->setAutoRemoveOnFinish(true);
        Scene* s = Scene::create();
        s->addChild(p);
        h.director()->runWithScene(s);
        h.advance(1);
        h.advance(20);
        EXPECT_GT(p->getParticleCount(), 0) << name;
        // Has to outlast the emission and the longest particle life together. An effect made
        // longer than that would still be in the scene, and this number would have to grow with
        // it.
        h.advanceSeconds(10);
        EXPECT_EQ(s->getChildrenCount(), 0u) << name;
    }
}
