/*
 * Reads particle settings from a property list and simulates the particles frame by frame.
 * fromPlist builds and checks a ParticleConfig, configure sizes the pool from it, and each update
 * first emits new particles through emitOne and then moves, fades and retires the live ones. The
 * first count_ entries of pool_ are the live particles, and the rest are free slots. Fractions of
 * particles still due carry over between updates in owed_. Calling configure replaces the settings
 * and drops all live particles.
 */
#include "widgets/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

namespace kite {

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

float ParticleConfig::emissionRate() const {
    // 100 particles with a lifespan of 2 seconds give 50 per second, the rate at which births
    // balance deaths in a full pool. A lifespan of zero or less gives 0 instead of dividing by it.
    return lifespan > 0 ? static_cast<float>(maxParticles) / lifespan : 0.0f;
}

// Leaves out untouched for an unknown value; blendFunc relies on this to keep its defaults.
bool blendFactorFromGL(int gl, BlendFactor& out) {
    switch (gl) {
        case 0: out = BlendFactor::Zero; return true;
        case 1: out = BlendFactor::One; return true;
        case 0x300: out = BlendFactor::SrcColor; return true;
        case 0x301: out = BlendFactor::OneMinusSrcColor; return true;
        case 0x302: out = BlendFactor::SrcAlpha; return true;
        case 0x303: out = BlendFactor::OneMinusSrcAlpha; return true;
        case 0x304: out = BlendFactor::DstAlpha; return true;
        case 0x305: out = BlendFactor::OneMinusDstAlpha; return true;
        case 0x306: out = BlendFactor::DstColor; return true;
        case 0x307: out = BlendFactor::OneMinusDstColor; return true;
        default: return false;
    }
}

// Each factor falls back on its own: an unknown source keeps the one from kBlendAlpha while a
// valid destination still applies.
BlendFunc ParticleConfig::blendFunc() const {
    BlendFunc f = kBlendAlpha;
    blendFactorFromGL(blendSource, f.src);
    blendFactorFromGL(blendDestination, f.dst);
    return f;
}

namespace {

// Copies dictionary values over the defaults already in the targets. A missing key leaves its
// target alone, and after the first failure the remaining reads change nothing, so the caller can
// read everything and test ok() once. It holds a reference to the dictionary, which must outlive
// it.
class KeyReader {
public:
    KeyReader(const PlistValue& d, std::string* error) : d_(d), error_(error) {}

    void number(const char* key, float& out) {
        const PlistValue& v = d_[key];
        if (v.isNull() || !ok_) return;
        // NaN is passed as the fallback, so a value reported that way is caught by the isfinite
        // test.
        double x = v.asDouble(std::nan(""));
        // Booleans are refused by type. The bound of 1e9 also keeps integer() within the range of
        // a 32-bit int after rounding.
        if (v.type() == PlistValue::Type::Bool || !std::isfinite(x) || std::fabs(x) > 1e9) {
            fail(std::string("'") + key + "' is not a usable number");
            return;
        }
        out = static_cast<float>(x);
    }

    // Starts from the current value so that a missing key keeps it. Going through float rounds
    // halves away from zero (2.5 becomes 3) and is exact for whole numbers only up to 16777216.
    void integer(const char* key, int& out) {
        float f = static_cast<float>(out);
        number(key, f);
        if (ok_) out = static_cast<int>(std::lround(f));
    }

    void color(const char* prefix, ColorF& out) {
        std::string p(prefix);
        number((p + "Red").c_str(), out.r);
        number((p + "Green").c_str(), out.g);
        number((p + "Blue").c_str(), out.b);
        number((p + "Alpha").c_str(), out.a);
    }

    void text(const char* key, std::string& out) {
        const PlistValue& v = d_[key];
        if (v.isNull() || !ok_) return;
        if (v.type() != PlistValue::Type::String) {
            fail(std::string("'") + key + "' is not text");
            return;
        }
        out = v.asString();
    }

    void fail(const std::string& why) {
        // Only the first message is kept, so the error names the first problem met.
        if (ok_ && error_) *error_ = why;
        ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    const PlistValue& d_;
    std::string* error_;
    bool ok_ = true;
};

}  // namespace

bool ParticleConfig::fromPlist(const PlistValue& root, ParticleConfig& out, std::string* error) {
    if (!root.isDict()) {
        if (error) *error = "the top level is not a dictionary";
        return false;
    }
    // Everything is gathered in a local copy, so out stays unchanged on failure.
    ParticleConfig c;
    KeyReader r(root, error);
    r.integer("maxParticles", c.maxParticles);
    r.number("duration", c.duration);
    // Read as a plain number so that unknown types can be reported before it becomes an
    // EmitterMode.
    int type = 0;
    r.integer("emitterType", type);
    r.number("angle", c.angle);
    r.number("angleVariance", c.angleVariance);
    r.number("speed", c.speed);
    r.number("speedVariance", c.speedVariance);
    r.number("gravityx", c.gravity.x);
    r.number("gravityy", c.gravity.y);
    r.number("radialAcceleration", c.radialAcceleration);
    r.number("radialAccelVariance", c.radialAccelVariance);
    r.number("tangentialAcceleration", c.tangentialAcceleration);
    r.number("tangentialAccelVariance", c.tangentialAccelVariance);
    r.number("particleLifespan", c.lifespan);
    r.number("particleLifespanVariance", c.lifespanVariance);
    r.number("startParticleSize", c.startSize);
    r.number("startParticleSizeVariance", c.startSizeVariance);
    r.number("finishParticleSize", c.finishSize);
    r.number("finishParticleSizeVariance", c.finishSizeVariance);
    r.color("startColor", c.startColor);
    r.color("startColorVariance", c.startColorVariance);
    r.color("finishColor", c.finishColor);
    r.color("finishColorVariance", c.finishColorVariance);
    r.number("sourcePositionVariancex", c.sourcePositionVariance.x);
    r.number("sourcePositionVariancey", c.sourcePositionVariance.y);
    r.number("rotationStart", c.rotationStart);
    r.number("rotationStartVariance", c.rotationStartVariance);
    r.number("rotationEnd", c.rotationEnd);
    r.number("rotationEndVariance", c.rotationEndVariance);
    r.number("maxRadius", c.maxRadius);
    r.number("maxRadiusVariance", c.maxRadiusVariance);
    r.number("minRadius", c.minRadius);
    r.number("minRadiusVariance", c.minRadiusVariance);
    r.number("rotatePerSecond", c.rotatePerSecond);
    r.number("rotatePerSecondVariance", c.rotatePerSecondVariance);
    r.integer("blendFuncSource", c.blendSource);
    r.integer("blendFuncDestination", c.blendDestination);
    r.text("textureFileName", c.textureFileName);
    if (!r.ok()) return false;

    BlendFactor unused;
    // Zero is accepted and gives an empty pool, which never emits.
    if (c.maxParticles < 0 || c.maxParticles > kMaxParticlesLimit)
        r.fail("maxParticles " + std::to_string(c.maxParticles) + " is out of range");
    else if (type != 0 && type != 1)
        r.fail("emitterType " + std::to_string(type) + " is unknown");
    else if (!blendFactorFromGL(c.blendSource, unused))
        r.fail("blendFuncSource " + std::to_string(c.blendSource) + " is not a blend factor");
    else if (!blendFactorFromGL(c.blendDestination, unused))
        r.fail("blendFuncDestination " + std::to_string(c.blendDestination) + " is not a blend factor");
    if (!r.ok()) return false;

    c.mode = type == 1 ? EmitterMode::Radius : EmitterMode::Gravity;
    out = std::move(c);
    return true;
}

// ---------------------------------------------------------------------------
// Random source
// ---------------------------------------------------------------------------

std::uint64_t ParticleRandom::next() {
    // The state moves on by a fixed odd step and the lines below only scramble a copy of it, so an
    // equal starting state repeats the same sequence. Unsigned overflow wraps by definition.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float ParticleRandom::signedUnit() {
    // 24 random bits give every float step in [0, 1].
    float u = static_cast<float>(next() >> 40) / static_cast<float>(1u << 24);
    // The result runs from -1 up to just below 1, because u itself stays below 1.
    return u * 2.0f - 1.0f;
}

// ---------------------------------------------------------------------------
// Simulation
// ---------------------------------------------------------------------------

void ParticleEmitter::configure(const ParticleConfig& c) {
    config_ = c;
    pool_.assign(static_cast<std::size_t>(std::max(0, c.maxParticles)), Particle{});
    reset();
}

// Restarts emission from time zero and drops live particles by setting the count alone. The random
// state and emitted_ carry on, so a restart does not replay the same particles.
void ParticleEmitter::reset() {
    count_ = 0;
    elapsed_ = 0;
    owed_ = 0;
    active_ = !pool_.empty();
}

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Each channel draws its own random number, so the hue can shift as well as the brightness. A base
// of 0.5 with a variance of 0.2 lands between 0.3 and 0.7.
ColorF varied(const ColorF& base, const ColorF& var, ParticleRandom& rnd) {
    ColorF c;
    c.r = clamp01(base.r + var.r * rnd.signedUnit());
    c.g = clamp01(base.g + var.g * rnd.signedUnit());
    c.b = clamp01(base.b + var.b * rnd.signedUnit());
    c.a = clamp01(base.a + var.a * rnd.signedUnit());
    return c;
}

}  // namespace

void ParticleEmitter::emitOne() {
    const ParticleConfig& c = config_;
    // Takes the first free slot. The caller must have checked that count_ is below capacity(),
    // since nothing here does.
    Particle& p = pool_[static_cast<std::size_t>(count_++)];
    ++emitted_;

    // A variance larger than the lifespan can push the sum below zero, which is cut to 0.
    p.life = std::max(0.0f, c.lifespan + c.lifespanVariance * random_.signedUnit());
    // A particle without life is removed in the same step; its rates do not matter.
    float inv = p.life > 0 ? 1.0f / p.life : 0.0f;

    // The origin is copied at birth, and update leaves it alone and works on pos relative to it.
    p.origin = origin_;
    p.pos = {c.sourcePositionVariance.x * random_.signedUnit(), c.sourcePositionVariance.y * random_.signedUnit()};

    ColorF start = varied(c.startColor, c.startColorVariance, random_);
    ColorF end = varied(c.finishColor, c.finishColorVariance, random_);
    p.color = start;
    // Rates are per second over the particle's own life: alpha going from 1 to 0 in 2 seconds
    // gives -0.5.
    p.deltaColor = {(end.r - start.r) * inv, (end.g - start.g) * inv, (end.b - start.b) * inv,
                    (end.a - start.a) * inv};

    float startSize = std::max(0.0f, c.startSize + c.startSizeVariance * random_.signedUnit());
    // A finish size of exactly -1 means the size stays as it started. No random number is drawn in
    // that case, so the later draws shift by one.
    float endSize = c.finishSize == -1 ? startSize
                                       : std::max(0.0f, c.finishSize + c.finishSizeVariance * random_.signedUnit());
    p.size = startSize;
    p.deltaSize = (endSize - startSize) * inv;

    float rotStart = c.rotationStart + c.rotationStartVariance * random_.signedUnit();
    float rotEnd = c.rotationEnd + c.rotationEndVariance * random_.signedUnit();
    p.rotation = rotStart;
    p.deltaRotation = (rotEnd - rotStart) * inv;

    float a = degToRad(c.angle + c.angleVariance * random_.signedUnit());
    // Each mode fills only the fields its own branch of update reads. A reused slot may hold old
    // values in the others.
    if (c.mode == EmitterMode::Gravity) {
        float s = c.speed + c.speedVariance * random_.signedUnit();
        p.velocity = {std::cos(a) * s, std::sin(a) * s};
        p.radialAccel = c.radialAcceleration + c.radialAccelVariance * random_.signedUnit();
        p.tangentialAccel = c.tangentialAcceleration + c.tangentialAccelVariance * random_.signedUnit();
    } else {
        float startRadius = c.maxRadius + c.maxRadiusVariance * random_.signedUnit();
        float endRadius = c.minRadius + c.minRadiusVariance * random_.signedUnit();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) * inv;
        p.angle = a;
        // Converted on storing, so the field holds radians per second and update can add it
        // directly to the angle.
        p.degreesPerSecond = degToRad(c.rotatePerSecond + c.rotatePerSecondVariance * random_.signedUnit());
        p.pos = p.pos + Vec2(std::cos(a) * startRadius, std::sin(a) * startRadius);
    }
}

void ParticleEmitter::update(float dt) {
    // A zero or negative step changes nothing, not even elapsed_.
    if (dt <= 0 || pool_.empty()) return;
    const ParticleConfig& c = config_;

    if (active_) {
        // Only the part of this step inside the duration emits, so a finite emitter gives
        // exactly rate * duration particles whatever the frame times.
        double emitTime = dt;
        // A negative duration emits without end. With a duration of 1, 0.9 elapsed and a step of
        // 0.25, only the remaining 0.1 counts. A duration of 0 emits nothing and goes inactive
        // after one update.
        if (c.duration >= 0) emitTime = std::clamp(static_cast<double>(c.duration) - elapsed_, 0.0, emitTime);
        if (count_ < capacity()) owed_ += emitTime * c.emissionRate();
        // At 50 per second and steps of 0.016 each update owes 0.8: the first emits nothing, the
        // second reaches 1.6, emits one and keeps 0.6.
        while (owed_ >= 1.0 && count_ < capacity()) {
            emitOne();
            owed_ -= 1.0;
        }
        // A full pool does not bank particles for later bursts.
        if (count_ >= capacity()) owed_ = std::min(owed_, 1.0);
        // Counts the whole step, including any part beyond the duration, which is what ends the
        // emission below. Live particles keep moving after that.
        elapsed_ += dt;
        if (c.duration >= 0 && elapsed_ >= c.duration) active_ = false;
    }

    // Particles emitted above pass through here in the same update, which is how those born with
    // zero life disappear at once. The index advances only when a particle survives.
    for (int i = 0; i < count_;) {
        Particle& p = pool_[static_cast<std::size_t>(i)];
        p.life -= dt;
        if (p.life <= 0) {
            // Order does not matter for additive sparks; swapping keeps the pool dense.
            p = pool_[static_cast<std::size_t>(--count_)];
            // The last live particle now sits at this index and has not been updated yet, so the
            // same index is visited again. If the removed one was last, the loop ends.
            continue;
        }
        if (c.mode == EmitterMode::Gravity) {
            Vec2 radial;
            float len = p.pos.length();
            // A particle exactly on its origin has no outward direction, and dividing by its
            // length would give NaN.
            if (len > 0) radial = p.pos / len;
            // The outward direction after a quarter turn: (1, 0) becomes (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            Vec2 acc = radial * p.radialAccel + tangential * p.tangentialAccel + c.gravity;
            p.velocity += acc * dt;
            // Uses the velocity just updated, so acceleration already affects the position in this
            // step; swapping the two lines would change the paths.
            p.pos += p.velocity * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The position is rebuilt from angle and radius each time, so rounding errors do not
            // build up in pos.
            p.pos = {std::cos(p.angle) * p.radius, std::sin(p.angle) * p.radius};
        }
        // The final step can run past the end of the particle's life, so colours are clamped and
        // the size below is kept from going negative.
        p.color.r = clamp01(p.color.r + p.deltaColor.r * dt);
        p.color.g = clamp01(p.color.g + p.deltaColor.g * dt);
        p.color.b = clamp01(p.color.b + p.deltaColor.b * dt);
        p.color.a = clamp01(p.color.a + p.deltaColor.a * dt);
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
}

}  // namespace kite
