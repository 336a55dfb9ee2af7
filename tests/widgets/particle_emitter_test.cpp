/*
 * Checks the particle settings read from a property list, then the emitter that runs on them, then
 * its random source. Settings tests build a plist body, parse it and pass it to
 * ParticleConfig::fromPlist. Emitter tests configure an emitter, step it with update and compare
 * counts, positions and colours with values worked out by hand. Those values rest on two rules:
 * the rate is maxParticles divided by lifespan, and a particle born in a step is also aged and
 * moved by that whole step.
 */
#include "widgets/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kite;

namespace {

// Frame time that is exact in binary, so owed-particle sums carry no rounding.
constexpr float kDt = 0.125f;

// The baseline for many emitter tests: 40 particles over 1 s of life is 40 per second, or 5 per
// kDt frame. A duration of -1 sets no end to emission, and equal sizes with zero speed keep other
// effects out of the counts.
ParticleConfig steadyConfig() {
    ParticleConfig c;
    c.maxParticles = 40;
    c.lifespan = 1.0f;  // 40 per second
    c.duration = -1;
    c.speed = 0;
    c.startColor = {1, 1, 1, 1};
    c.finishColor = {1, 1, 1, 0};
    c.startSize = 8;
    c.finishSize = 8;
    return c;
}

// A parse failure is reported here but does not stop the caller, which goes on with whatever value
// came back.
PlistValue parsed(const std::string& body) {
    PlistValue v;
    std::string err;
    EXPECT_TRUE(parsePlist("<plist version=\"1.0\"><dict>" + body + "</dict></plist>", v, &err)) << err;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings from a property list
// ---------------------------------------------------------------------------

TEST(ParticleConfig, ReadsEveryEmitterKey) {
    // Neighbouring entries have different values, so two swapped keys would show. The radius keys
    // are not in this table; ReadsRadiusMode covers them.
    const char* keys[][2] = {
        {"maxParticles", "120"}, {"duration", "2.5"}, {"emitterType", "0"},
        {"angle", "90"}, {"angleVariance", "10"}, {"speed", "100"}, {"speedVariance", "20"},
        {"gravityx", "3"}, {"gravityy", "-50"}, {"particleLifespan", "1.5"},
        {"particleLifespanVariance", "0.25"}, {"startParticleSize", "32"},
        {"startParticleSizeVariance", "4"}, {"finishParticleSize", "8"},
        {"finishParticleSizeVariance", "2"}, {"startColorRed", "1"}, {"startColorGreen", "0.5"},
        {"startColorBlue", "0.25"}, {"startColorAlpha", "0.75"}, {"startColorVarianceRed", "0.1"},
        {"startColorVarianceGreen", "0.2"}, {"startColorVarianceBlue", "0.3"},
        {"startColorVarianceAlpha", "0.4"}, {"finishColorRed", "0.9"}, {"finishColorGreen", "0.8"},
        {"finishColorBlue", "0.7"}, {"finishColorAlpha", "0"}, {"finishColorVarianceRed", "0.01"},
        {"finishColorVarianceGreen", "0.02"}, {"finishColorVarianceBlue", "0.03"},
        {"finishColorVarianceAlpha", "0.04"}, {"sourcePositionVariancex", "7"},
        {"sourcePositionVariancey", "9"}, {"rotationStart", "15"}, {"rotationStartVariance", "5"},
        {"rotationEnd", "180"}, {"rotationEndVariance", "30"}, {"blendFuncSource", "770"},
        {"blendFuncDestination", "1"},
    };
    std::string body;
    for (auto& kv : keys) {
        // Integers where files use them, reals elsewhere: both must be accepted.
        bool isInt = std::string(kv[0]) == "maxParticles" || std::string(kv[0]).rfind("blend", 0) == 0 ||
                     std::string(kv[0]) == "emitterType";
        body += std::string("<key>") + kv[0] + "</key>" + (isInt ? "<integer>" : "<real>") + kv[1] +
                (isInt ? "</integer>" : "</real>");
    }
    // Added outside the loop because it is text, and the loop writes only numbers.
    body += "<key>textureFileName</key><string>spark.png</string>";

    ParticleConfig c;
    std::string err;
    ASSERT_TRUE(ParticleConfig::fromPlist(parsed(body), c, &err)) << err;
    EXPECT_EQ(c.maxParticles, 120);
    EXPECT_FLOAT_EQ(c.duration, 2.5f);
    EXPECT_EQ(c.mode, EmitterMode::Gravity);
    EXPECT_FLOAT_EQ(c.angle, 90);
    EXPECT_FLOAT_EQ(c.angleVariance, 10);
    EXPECT_FLOAT_EQ(c.speed, 100);
    EXPECT_FLOAT_EQ(c.speedVariance, 20);
    EXPECT_EQ(c.gravity, Vec2(3, -50));
    EXPECT_FLOAT_EQ(c.lifespan, 1.5f);
    EXPECT_FLOAT_EQ(c.lifespanVariance, 0.25f);
    EXPECT_FLOAT_EQ(c.startSize, 32);
    EXPECT_FLOAT_EQ(c.startSizeVariance, 4);
    EXPECT_FLOAT_EQ(c.finishSize, 8);
    EXPECT_FLOAT_EQ(c.finishSizeVariance, 2);
    // The extra parentheses are needed: without them the preprocessor would split the braced list
    // at its commas into more macro arguments.
    EXPECT_EQ(c.startColor, (ColorF{1, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(c.startColorVariance, (ColorF{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(c.finishColor, (ColorF{0.9f, 0.8f, 0.7f, 0}));
    EXPECT_EQ(c.finishColorVariance, (ColorF{0.01f, 0.02f, 0.03f, 0.04f}));
    EXPECT_EQ(c.sourcePositionVariance, Vec2(7, 9));
    EXPECT_FLOAT_EQ(c.rotationStart, 15);
    EXPECT_FLOAT_EQ(c.rotationStartVariance, 5);
    EXPECT_FLOAT_EQ(c.rotationEnd, 180);
    EXPECT_FLOAT_EQ(c.rotationEndVariance, 30);
    // The pair 770 and 1 means source alpha and one, as MapsGLBlendEnums shows.
    EXPECT_EQ(c.blendFunc(), kBlendAdditive);
    EXPECT_EQ(c.textureFileName, "spark.png");
    // 120 particles over 1.5 s of life gives 80 per second.
    EXPECT_FLOAT_EQ(c.emissionRate(), 80.0f);
}

// Sets one key and reads back others. With no lifespan the rate must come out as 0 rather than as
// a division by zero.
TEST(ParticleConfig, MissingKeysKeepDefaults) {
    ParticleConfig c;
    ASSERT_TRUE(ParticleConfig::fromPlist(parsed("<key>maxParticles</key><integer>5</integer>"), c));
    EXPECT_EQ(c.maxParticles, 5);
    EXPECT_FLOAT_EQ(c.duration, -1);
    EXPECT_EQ(c.blendFunc(), kBlendAlpha);
    EXPECT_FLOAT_EQ(c.emissionRate(), 0);  // no lifespan: nothing to pace by
    EXPECT_TRUE(c.textureFileName.empty());
}

TEST(ParticleConfig, MapsGLBlendEnums) {
    struct Case { int gl; BlendFactor f; };
    const Case cases[] = {
        {0, BlendFactor::Zero}, {1, BlendFactor::One}, {768, BlendFactor::SrcColor},
        {769, BlendFactor::OneMinusSrcColor}, {770, BlendFactor::SrcAlpha},
        {771, BlendFactor::OneMinusSrcAlpha}, {772, BlendFactor::DstAlpha},
        {773, BlendFactor::OneMinusDstAlpha}, {774, BlendFactor::DstColor},
        {775, BlendFactor::OneMinusDstColor},
    };
    for (const Case& c : cases) {
        BlendFactor f = BlendFactor::Zero;
        EXPECT_TRUE(blendFactorFromGL(c.gl, f)) << c.gl;
        EXPECT_EQ(f, c.f) << c.gl;
    }
    BlendFactor f;
    // 2 and 776 lie just past the accepted runs, 0 to 1 and 768 to 775. The output is not read
    // after a refusal.
    EXPECT_FALSE(blendFactorFromGL(2, f));
    EXPECT_FALSE(blendFactorFromGL(776, f));
}

TEST(ParticleConfig, ReadsRadiusMode) {
    ParticleConfig c;
    // The emitter type is given as a real here and as an integer in ReadsEveryEmitterKey; both
    // forms must work.
    ASSERT_TRUE(ParticleConfig::fromPlist(
        parsed("<key>emitterType</key><real>1</real><key>maxRadius</key><real>50</real>"
               "<key>minRadius</key><real>10</real><key>rotatePerSecond</key><real>90</real>"),
        c));
    EXPECT_EQ(c.mode, EmitterMode::Radius);
    EXPECT_FLOAT_EQ(c.maxRadius, 50);
    EXPECT_FLOAT_EQ(c.minRadius, 10);
    EXPECT_FLOAT_EQ(c.rotatePerSecond, 90);
}

// Each body is a well-formed plist, so the parser accepts it and the refusal has to come from
// fromPlist.
struct BadKey {
    const char* name;
    const char* body;
};

class ParticleConfigRejects : public ::testing::TestWithParam<BadKey> {};

TEST_P(ParticleConfigRejects, Value) {
    ParticleConfig c;
    std::string err;
    EXPECT_FALSE(ParticleConfig::fromPlist(parsed(GetParam().body), c, &err));
    EXPECT_FALSE(err.empty());
}

// The settings are stricter than PlistValue's converting readers: a number is refused as a texture
// name, although asString would turn it into text. Infinity and NaN pass the plist parser as reals
// and must be stopped here, before they can spread through the simulation. The counts test both
// ends of the allowed range from outside.
INSTANTIATE_TEST_SUITE_P(
    BadValues, ParticleConfigRejects,
    ::testing::Values(
        BadKey{"wordForNumber", "<key>speed</key><string>fast</string>"},
        BadKey{"boolForNumber", "<key>angle</key><true/>"},
        BadKey{"dictForNumber", "<key>angle</key><dict/>"},
        BadKey{"notFinite", "<key>speed</key><real>inf</real>"},
        BadKey{"nan", "<key>gravityy</key><real>nan</real>"},
        BadKey{"negativeCount", "<key>maxParticles</key><integer>-1</integer>"},
        BadKey{"hugeCount", "<key>maxParticles</key><integer>5000000</integer>"},
        BadKey{"unknownEmitter", "<key>emitterType</key><integer>3</integer>"},
        BadKey{"notABlendFactor", "<key>blendFuncSource</key><integer>12</integer>"},
        BadKey{"textureNotText", "<key>textureFileName</key><integer>4</integer>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleConfig, TopLevelMustBeADictionary) {
    PlistValue v;
    // An array root is a valid plist, so parsing must succeed for the next check to test fromPlist
    // itself.
    ASSERT_TRUE(parsePlist("<plist><array/></plist>", v));
    ParticleConfig c;
    std::string err;
    EXPECT_FALSE(ParticleConfig::fromPlist(v, c, &err));
    EXPECT_NE(err.find("dictionary"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Simulation
// ---------------------------------------------------------------------------

TEST(ParticleEmitter, EmitsAtMaxOverLifespan) {
    ParticleEmitter e;
    e.configure(steadyConfig());  // 40/s, so 5 per 1/8 s
    // Six frames are 0.75 s, less than the 1 s of life, so nothing dies and the live count equals
    // the total emitted.
    for (int frame = 1; frame <= 6; ++frame) {
        e.update(kDt);
        EXPECT_EQ(e.count(), 5 * frame) << "frame " << frame;
    }
    EXPECT_EQ(e.totalEmitted(), 30u);
}

TEST(ParticleEmitter, FractionalRatesCarryOverBetweenFrames) {
    ParticleConfig c = steadyConfig();
    c.maxParticles = 10;
    c.lifespan = 4.0f;  // 2.5 per second: 0.3125 per frame
    ParticleEmitter e;
    e.configure(c);
    std::uint64_t expected = 0;
    // The fraction left over must be kept from frame to frame. After 3 frames 0.9375 is owed and
    // nothing is born; after 4 it is 1.25 and the first particle appears. Rounding each frame on
    // its own would never emit one.
    for (int frame = 1; frame <= 32; ++frame) {
        e.update(kDt);
        expected = static_cast<std::uint64_t>(std::floor(frame * kDt * 2.5));
        ASSERT_EQ(e.totalEmitted(), expected) << "frame " << frame;
    }
    // Makes sure the loop compared more than zeros: 32 frames are 4 s, and 4 * 2.5 is 10.
    EXPECT_EQ(expected, 10u);
}

TEST(ParticleEmitter, ParticlesDieAfterTheirLife) {
    ParticleConfig c = steadyConfig();
    c.duration = kDt;  // one frame of emission: 5 particles, all born in frame 1
    ParticleEmitter e;
    e.configure(c);
    e.update(kDt);
    ASSERT_EQ(e.count(), 5);
    // Born in frame 1 with 1 s of life, aged in that frame too: alive through frame 7,
    // gone at frame 8 (8 * 1/8 s = 1 s).
    for (int frame = 2; frame <= 7; ++frame) {
        e.update(kDt);
        EXPECT_EQ(e.count(), 5) << "frame " << frame;
    }
    e.update(kDt);
    EXPECT_EQ(e.count(), 0);
    // Finished takes both conditions, emission over and no particle left alive;
    // StopLetsParticlesRunOut shows the state in between.
    EXPECT_TRUE(e.isFinished());
}

TEST(ParticleEmitter, LifeVarianceStaysWithinBounds) {
    ParticleConfig c = steadyConfig();
    c.maxParticles = 200;
    c.lifespan = 1.0f;
    c.lifespanVariance = 0.5f;
    c.duration = kDt;
    ParticleEmitter e;
    e.configure(c);
    e.update(kDt);
    // The rate uses the plain lifespan and ignores its variance: 200 per second for 1/8 s is 25.
    ASSERT_EQ(e.count(), 25);
    // Both start outside the possible range, so the first particle replaces them.
    float lo = 10, hi = 0;
    for (int i = 0; i < e.count(); ++i) {
        lo = std::min(lo, e.particles()[i].life);
        hi = std::max(hi, e.particles()[i].life);
    }
    // The particles have already aged by one frame when they are read, so lives drawn from 0.5 to
    // 1.5 s now stand between 0.375 and 1.375 s.
    EXPECT_GE(lo, 0.5f - kDt);
    EXPECT_LE(hi, 1.5f - kDt);
    EXPECT_LT(lo, hi);  // the variance is used
    // Nothing outlives 1.5 s.
    for (int f = 0; f < 12; ++f) e.update(kDt);
    EXPECT_EQ(e.count(), 0);
}

// The duration is 2.4 frames, so the third frame may count only its first 0.05 s: 5 + 5 + 2 = 12.
// Counting that frame in full would give 15.
TEST(ParticleEmitter, DurationEndsEmissionExactly) {
    ParticleConfig c = steadyConfig();
    c.maxParticles = 400;
    c.lifespan = 10;   // 40/s, nobody dies during the test
    c.duration = 0.3f;  // not a whole number of frames
    ParticleEmitter e;
    e.configure(c);
    for (int f = 0; f < 10; ++f) e.update(kDt);
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(e.totalEmitted(), 12u);  // 40 * 0.3
    EXPECT_EQ(e.count(), 12);
}

TEST(ParticleEmitter, PoolNeverOverfills) {
    ParticleConfig c = steadyConfig();
    c.maxParticles = 8;
    c.lifespan = 1.0f;
    // Lives now run from 0.1 to 1.9 s while the rate stays at 8 per second, so at times more than
    // 8 would be alive if the pool did not limit them.
    c.lifespanVariance = 0.9f;  // long-lived particles pile up and fill the pool
    ParticleEmitter e;
    e.configure(c);
    bool sawFull = false;
    for (int f = 0; f < 200; ++f) {
        e.update(kDt);
        ASSERT_LE(e.count(), 8);
        sawFull = sawFull || e.count() == 8;
    }
    EXPECT_TRUE(sawFull);
    // 200 frames are 25 s, and 25 * 8 is the 200 births there would be if none were skipped.
    EXPECT_LT(e.totalEmitted(), 200u);  // births were skipped while full
}

// Births that find no room must be dropped. If the 36 that did not fit were kept as owed, the next
// short frame would fill the pool with 4 particles instead of adding 1.
TEST(ParticleEmitter, FullPoolDoesNotBankParticlesForABurst) {
    ParticleConfig c = steadyConfig();
    c.maxParticles = 4;
    c.lifespan = 1.0f;  // 4 per second
    ParticleEmitter e;
    e.configure(c);
    e.update(10.0f);  // a long stall: 40 due, 4 fit, and all of them die in the step
    EXPECT_EQ(e.totalEmitted(), 4u);
    EXPECT_EQ(e.count(), 0);
    e.update(kDt);  // at most the one left over plus this frame's half
    EXPECT_EQ(e.count(), 1);
}

TEST(ParticleEmitter, StopLetsParticlesRunOut) {
    ParticleEmitter e;
    e.configure(steadyConfig());
    e.update(kDt);
    e.stop();
    EXPECT_FALSE(e.isFinished());
    // The particles have 7/8 s left, so 8 frames outlast them. The unchanged total of 5 shows that
    // none were born after the stop.
    for (int f = 0; f < 8; ++f) e.update(kDt);
    EXPECT_EQ(e.totalEmitted(), 5u);
    EXPECT_TRUE(e.isFinished());
    // A reset both restarts emission and empties the pool, without a new configure call.
    e.reset();
    EXPECT_TRUE(e.isActive());
    EXPECT_EQ(e.count(), 0);
}

// Velocity changes first and the new velocity then moves the particle. After 1 s the vertical
// speed is -16 and so is the height; moving first would leave the height at 0.
TEST(ParticleEmitter, SemiImplicitMotionUnderGravity) {
    ParticleConfig c;
    c.maxParticles = 4;
    c.lifespan = 4;  // 1 per second
    c.speed = 80;
    c.angle = 0;
    c.gravity = {0, -16};
    ParticleEmitter e;
    e.configure(c);
    e.setOrigin({100, 200});
    e.update(1.0f);  // one particle born, then moved by one step of 1 s
    ASSERT_EQ(e.count(), 1);
    const Particle& p = e.particles()[0];
    EXPECT_EQ(p.origin, Vec2(100, 200));
    EXPECT_NEAR(p.velocity.x, 80, 1e-4);
    EXPECT_NEAR(p.velocity.y, -16, 1e-4);
    // The position is relative to the origin: x is 80, not 180.
    EXPECT_NEAR(p.pos.x, 80, 1e-4);
    EXPECT_NEAR(p.pos.y, -16, 1e-4);
    e.setOrigin({0, 0});  // later births use the new origin, the first keeps its own
    e.update(1.0f);
    ASSERT_EQ(e.count(), 2);
    bool sawOld = false, sawNew = false;
    // Looks particles up by origin, so the test does not depend on which slot the second birth
    // takes.
    for (int i = 0; i < 2; ++i) {
        const Particle& q = e.particles()[i];
        if (q.origin == Vec2(100, 200)) {
            sawOld = true;
            EXPECT_NEAR(q.pos.y, -16 - 32, 1e-3);  // velocity -32 after the second step
        }
        if (q.origin == Vec2(0, 0)) sawNew = true;
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST(ParticleEmitter, ColourAndSizeReachFinishValuesAtEndOfLife) {
    ParticleConfig c;
    c.maxParticles = 2;
    c.lifespan = 1;  // 2 per second: the first is born in the first step
    c.startColor = {1, 0, 0, 1};
    c.finishColor = {0, 0, 1, 0};
    c.startSize = 40;
    c.finishSize = 8;
    c.rotationStart = 0;
    c.rotationEnd = 360;
    ParticleEmitter e;
    e.configure(c);
    // At 2 per second 1.75 particles are due, so one is born, and it ages by the whole step. With
    // 7/8 of its life gone, red is 1 - 0.875 = 0.125, size is 40 - 32 * 0.875 = 12 and rotation is
    // 360 * 0.875 = 315.
    e.update(1.0f - kDt);  // born, then aged 7/8 s
    ASSERT_EQ(e.count(), 1);
    const Particle& p = e.particles()[0];
    EXPECT_NEAR(p.life, kDt, 1e-5);
    EXPECT_NEAR(p.color.r, 0.125f, 1e-4);
    EXPECT_NEAR(p.color.b, 0.875f, 1e-4);
    EXPECT_NEAR(p.color.a, 0.125f, 1e-4);
    EXPECT_NEAR(p.size, 12, 1e-3);
    EXPECT_NEAR(p.rotation, 315, 1e-3);
}

// A finish size of -1 is a marker, not a size. Blended as a number it would give 9.5 at half life,
// halfway from 20 to -1.
TEST(ParticleEmitter, FinishSizeMinusOneKeepsStartSize) {
    ParticleConfig c;
    c.maxParticles = 2;
    c.lifespan = 2;  // 1 per second
    c.startSize = 20;
    c.finishSize = -1;
    ParticleEmitter e;
    e.configure(c);
    e.update(1.0f);
    ASSERT_EQ(e.count(), 1);
    EXPECT_FLOAT_EQ(e.particles()[0].size, 20);
}

TEST(ParticleEmitter, RadiusModeSpiralsInward) {
    ParticleConfig c;
    c.mode = EmitterMode::Radius;
    c.maxParticles = 1;
    c.lifespan = 2;
    c.angle = 0;
    c.maxRadius = 100;
    c.minRadius = 0;
    c.rotatePerSecond = 90;
    ParticleEmitter e;
    e.configure(c);
    // The two seconds are split in two because one 2 s step would age the new particle by its full
    // life and leave nothing to look at.
    e.update(2.0f - 1.0f);  // rate 0.5/s: born after 2 s; step to 1 s first
    ASSERT_EQ(e.count(), 0);
    e.update(1.0f);  // born, then moved by one second: radius 50, angle 90 degrees
    ASSERT_EQ(e.count(), 1);
    const Particle& p = e.particles()[0];
    EXPECT_NEAR(p.radius, 50, 1e-3);
    EXPECT_NEAR(p.pos.x, 0, 1e-3);
    // The radius shrinks by 50 per second. At 90 degrees all of it lies along y, so a positive
    // turn goes from +x towards +y.
    EXPECT_NEAR(p.pos.y, 50, 1e-3);
}

// The two emitters with seed 7 must agree exactly, so positions and velocities are compared
// without a tolerance. The third emitter, with seed 8, shows that the seed really has an effect
// and that the match is not just constant output.
TEST(ParticleEmitter, SameSeedSameParticles) {
    ParticleConfig c = steadyConfig();
    c.speed = 50;
    c.speedVariance = 40;
    c.angleVariance = 180;
    c.sourcePositionVariance = {10, 10};
    ParticleEmitter a, b, other;
    a.configure(c);
    b.configure(c);
    other.configure(c);
    a.seed(7);
    b.seed(7);
    other.seed(8);
    // Four frames are 0.5 s, shorter than the 1 s of life, so all the particles born are still
    // there to compare.
    for (int f = 0; f < 4; ++f) {
        a.update(kDt);
        b.update(kDt);
        other.update(kDt);
    }
    ASSERT_EQ(a.count(), b.count());
    bool differs = false;
    for (int i = 0; i < a.count(); ++i) {
        EXPECT_EQ(a.particles()[i].pos, b.particles()[i].pos);
        EXPECT_EQ(a.particles()[i].velocity, b.particles()[i].velocity);
        differs = differs || !(a.particles()[i].pos == other.particles()[i].pos);
    }
    EXPECT_TRUE(differs);
}

TEST(ParticleRandom, SignedUnitCoversRangeUniformly) {
    ParticleRandom r(123);
    int buckets[4] = {};
    float lo = 1, hi = -1;
    for (int i = 0; i < 40000; ++i) {
        float v = r.signedUnit();
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // Maps -1 to 1 onto four equal buckets: 0.3 gives 2.6 and lands in bucket 2. Exactly 1
        // would give 4, one past the end, so it is clamped to 3.
        ++buckets[std::min(3, static_cast<int>((v + 1) * 2))];
    }
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 0.99f);
    // An even spread puts 10000 in each bucket with a standard deviation of about 87, so 600 is a
    // wide margin; the fixed seed also makes the result repeatable.
    for (int b : buckets) EXPECT_NEAR(b, 10000, 600);
}
