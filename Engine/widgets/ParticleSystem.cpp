/*
 * Turns the particles simulated by a ParticleEmitter into textured quads and hands them to the
 * renderer in one call. Both init paths end in setConfig, which sizes the emitter's pool first and
 * then the vertex and index buffers to match it. Each frame update steps the emitter, and draw
 * rewrites the vertices of the live particles only. Since draw does no bounds check of its own,
 * the buffers must keep room for the emitter's full capacity.
 */
#include "widgets/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "services/FileUtils.h"
#include "widgets/PropertyList.h"

namespace kite {

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* p = new ParticleSystem();
    p->initWithFile(plistFile);  // a bad file leaves an empty, valid system
    p->autorelease();
    return p;
}

ParticleSystem* ParticleSystem::createWithConfig(const ParticleConfig& config, Texture* texture) {
    auto* p = new ParticleSystem();
    p->initWithConfig(config, texture);
    p->autorelease();
    return p;
}

// Every failure returns before setConfig, so a fresh node keeps loaded_ false and an empty pool,
// and draw stops at its count check.
bool ParticleSystem::initWithFile(const std::string& plistFile) {
    if (!Node::init()) return false;
    FileUtils* files = FileUtils::get();
    std::string full = files->fullPathForFilename(plistFile);
    std::string text;
    if (full.empty() || !files->readFile(full, text)) {
        log("particles: %s not found", plistFile.c_str());
        return false;
    }
    PlistValue root;
    std::string err;
    ParticleConfig config;
    if (!parsePlist(text, root, &err) || !ParticleConfig::fromPlist(root, config, &err)) {
        log("particles: %s is malformed: %s", plistFile.c_str(), err.c_str());
        return false;
    }
    Texture* tex = nullptr;
    if (!config.textureFileName.empty()) {
        // Effects ship with their picture beside them; fall back to the search paths.
        std::string beside = full.substr(0, full.rfind('/') + 1) + config.textureFileName;
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so beside is just the bare
        // name. With one, "fx/fire.plist" and "spark.png" give "fx/spark.png".
        tex = TextureCache::get()->addImage(FileUtils::exists(beside) ? beside : config.textureFileName);
    }
    return initWithConfig(config, tex);
}

bool ParticleSystem::initWithConfig(const ParticleConfig& config, Texture* texture) {
    if (!Node::init()) return false;
    texture_ = texture;
    setConfig(config);
    loaded_ = true;
    return true;
}

void ParticleSystem::setConfig(const ParticleConfig& config) {
    emitter_.configure(config);
    blend_ = config.blendFunc();
    // Must follow configure, because the buffer sizes come from the new pool capacity.
    allocateBuffers();
}

void ParticleSystem::allocateBuffers() {
    const std::size_t n = static_cast<std::size_t>(emitter_.capacity());
    vertices_.assign(n * 4, Vertex{});
    indices_.resize(n * 6);
    // Quad 1 gets 4, 5, 6 and 4, 6, 7: two triangles sharing a diagonal. The pattern does not
    // depend on particle data, so draw can pass just the first n * 6 indices.
    for (std::size_t q = 0; q < n; ++q) {
        int b = static_cast<int>(q * 4);
        int* ix = &indices_[q * 6];
        ix[0] = b;
        ix[1] = b + 1;
        ix[2] = b + 2;
        ix[3] = b;
        ix[4] = b + 2;
        ix[5] = b + 3;
    }
}

void ParticleSystem::resetSystem() { emitter_.reset(); }

void ParticleSystem::stopSystem() { emitter_.stop(); }

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::update(float dt) {
    // Set before the step, so that particles born in it start at the node's present world
    // position. Grouped particles need no such origin, as draw applies the whole node transform to
    // them.
    if (positionType_ == PositionType::Free) emitter_.setOrigin(nodeToWorldTransform().apply(Vec2()));
    emitter_.update(dt);
    if (autoRemove_ && emitter_.isFinished() && parent_) {
        // Kept alive to the end of the frame: the scheduler is still inside this call.
        retain();
        autorelease();
        removeFromParent(true);
    }
}

void ParticleSystem::draw(Renderer& r, const Affine& world) {
    const int n = emitter_.count();
    if (n == 0) return;
    if (texture_ && !texture_->prepareFor(r)) return;

    // Free particles carry their own birth point in world space; only the node's scale
    // and rotation apply to them.
    const bool free = positionType_ == PositionType::Free;
    // The translation is dropped because p.origin already holds a world position; keeping it would
    // count the node's place twice.
    Affine linear = world;
    linear.tx = linear.ty = 0;
    const float opacity = static_cast<float>(displayedOpacity_) / 255.0f;
    const float tint[3] = {color_.r / 255.0f, color_.g / 255.0f, color_.b / 255.0f};
    // Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5, stored as 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };

    const Particle* ps = emitter_.particles();
    Vertex* v = vertices_.data();
    for (int i = 0; i < n; ++i, v += 4) {
        const Particle& p = ps[i];
        const float h = p.size * 0.5f;
        const float rad = -degToRad(p.rotation);  // clockwise on screen
        const float c = std::cos(rad), s = std::sin(rad);
        const Vec2 corner[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const float a = p.color.a * opacity;
        // Vertex colours are premultiplied.
        const Color4 col{byte(p.color.r * tint[0] * a), byte(p.color.g * tint[1] * a), byte(p.color.b * tint[2] * a),
                         byte(a)};
        for (int k = 0; k < 4; ++k) {
            Vec2 local(p.pos.x + corner[k].x * c - corner[k].y * s, p.pos.y + corner[k].x * s + corner[k].y * c);
            v[k].pos = free ? linear.apply(local) + p.origin : world.apply(local);
            v[k].uv = uv[k];
            v[k].color = col;
        }
    }
    // The file's factors are for straight alpha; with premultiplied colours a source
    // factor of SRC_ALPHA has already been applied.
    BlendFunc b = blend_;
    // Left at SrcAlpha, a red of 1 at alpha 0.5 would be halved in the vertex and halved again
    // when blended, ending at 0.25.
    if (b.src == BlendFactor::SrcAlpha) b.src = BlendFactor::One;
    r.drawTriangles(texture_.get(), vertices_.data(), n * 4, indices_.data(), n * 6, b);
}

}  // namespace kite
