#pragma once
// Particle simulation without a scene graph: the emitter settings read from a property
// list, and a fixed-capacity pool of particles stepped by time. ParticleSystem wraps it
// in a node and draws it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Types.h"
#include "widgets/PropertyList.h"

namespace kite {

struct ColorF {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const ColorF&) const = default;
};

enum class EmitterMode { Gravity = 0, Radius = 1 };

// Every quantity with a variance is base + variance * r, r uniform in [-1, 1].
struct ParticleConfig {
    // Larger files are treated as malformed: they would only ever be a typo.
    static constexpr int kMaxParticlesLimit = 20000;

    int maxParticles = 0;
    float duration = -1;  // seconds; negative: emit for ever
    EmitterMode mode = EmitterMode::Gravity;
    float angle = 0, angleVariance = 0;  // degrees, counter-clockwise from +x
    float lifespan = 0, lifespanVariance = 0;
    float startSize = 0, startSizeVariance = 0;
    float finishSize = 0, finishSizeVariance = 0;  // -1: same as the start size
    ColorF startColor, startColorVariance, finishColor, finishColorVariance;
    Vec2 sourcePositionVariance;
    float rotationStart = 0, rotationStartVariance = 0;  // degrees, clockwise
    float rotationEnd = 0, rotationEndVariance = 0;
    // Gravity mode.
    float speed = 0, speedVariance = 0;
    Vec2 gravity;
    float radialAcceleration = 0, radialAccelVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelVariance = 0;
    // Radius mode: particles spiral from maxRadius to minRadius around the origin.
    float maxRadius = 0, maxRadiusVariance = 0, minRadius = 0, minRadiusVariance = 0;
    float rotatePerSecond = 0, rotatePerSecondVariance = 0;
    // GL blend factor enums as written in the file (1 ONE, 770 SRC_ALPHA, 771 ONE_MINUS_SRC_ALPHA).
    int blendSource = 770, blendDestination = 771;
    std::string textureFileName;

    // Particles per second: the pool refills exactly once per average lifespan.
    float emissionRate() const;
    BlendFunc blendFunc() const;

    // Reads the emitter keys of a property-list dictionary. Missing keys keep their
    // defaults; a non-numeric or non-finite number, or an out-of-range count, fails.
    static bool fromPlist(const PlistValue& root, ParticleConfig& out, std::string* error = nullptr);
};

// Maps a GL blend factor enum; false for a value that is not one.
bool blendFactorFromGL(int gl, BlendFactor& out);

// Small, seedable generator (SplitMix64) so particle tests and screenshots repeat exactly.
class ParticleRandom {
public:
    explicit ParticleRandom(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}
    void seed(std::uint64_t s) { state_ = s; }
    std::uint64_t next();
    // Uniform in [-1, 1].
    float signedUnit();

private:
    std::uint64_t state_;
};

struct Particle {
    Vec2 pos;     // relative to origin
    Vec2 origin;  // where the emitter was when this particle was born
    Vec2 velocity;
    ColorF color, deltaColor;
    float size = 0, deltaSize = 0;
    float rotation = 0, deltaRotation = 0;
    float life = 0;  // seconds left
    float radialAccel = 0, tangentialAccel = 0;
    float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;  // radius mode (radians)
};

class ParticleEmitter {
public:
    // Takes the settings and allocates the whole pool; no allocation happens afterwards.
    void configure(const ParticleConfig& c);
    const ParticleConfig& config() const { return config_; }
    void seed(std::uint64_t s) { random_.seed(s); }

    // Where new particles are born (existing ones keep theirs).
    void setOrigin(Vec2 o) { origin_ = o; }
    // Kills every particle and starts emitting from time 0.
    void reset();
    // Stops emitting; live particles run out their life.
    void stop() { active_ = false; }
    bool isActive() const { return active_; }
    // Nothing left to do: not emitting and no particle alive.
    bool isFinished() const { return !active_ && count_ == 0; }

    // Emits what the elapsed time owes, then moves and ages every particle.
    void update(float dt);

    int count() const { return count_; }
    int capacity() const { return static_cast<int>(pool_.size()); }
    const Particle* particles() const { return pool_.data(); }
    std::uint64_t totalEmitted() const { return emitted_; }
    float elapsed() const { return static_cast<float>(elapsed_); }

private:
    void emitOne();

    ParticleConfig config_;
    std::vector<Particle> pool_;
    int count_ = 0;
    bool active_ = false;
    double elapsed_ = 0;
    double owed_ = 0;  // particles due but not yet emitted
    std::uint64_t emitted_ = 0;
    Vec2 origin_;
    ParticleRandom random_;
};

}  // namespace kite
