#pragma once
// ParticleSystem: a node that emits and draws particles described by a property-list file
// (see ParticleConfig for the keys). All particles go out in one triangle batch.
//
// A missing or malformed file gives an empty system: a valid node that emits nothing,
// after one log line.

#include <string>
#include <vector>

#include "base/Ptr.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "scene/Node.h"
#include "widgets/ParticleEmitter.h"

namespace kite {

class ParticleSystem : public Node {
public:
    // Free: particles stay where they were born when the node moves (trails).
    // Grouped: particles move with the node.
    enum class PositionType { Free, Grouped };

    // Never null. The texture is looked up next to the file first, then through the
    // search paths.
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithConfig(const ParticleConfig& config, Texture* texture = nullptr);
    bool initWithFile(const std::string& plistFile);
    bool initWithConfig(const ParticleConfig& config, Texture* texture);

    // False for the empty system left by a bad file.
    bool isLoaded() const { return loaded_; }
    const ParticleConfig& getConfig() const { return emitter_.config(); }
    // Replaces the settings and restarts emission.
    void setConfig(const ParticleConfig& config);

    // Restarts from nothing; a stopped system emits again.
    void resetSystem();
    // Stops emitting; the particles alive run out their life.
    void stopSystem();
    bool isActive() const { return emitter_.isActive(); }
    int getParticleCount() const { return emitter_.count(); }
    int getTotalParticles() const { return emitter_.capacity(); }
    const ParticleEmitter& getEmitter() const { return emitter_; }

    // Removes the node from its parent once emission has ended and the last particle died.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    bool isAutoRemoveOnFinish() const { return autoRemove_; }
    void setPositionType(PositionType t) { positionType_ = t; }
    PositionType getPositionType() const { return positionType_; }
    // Same seed, same particles.
    void setSeed(std::uint64_t seed) { emitter_.seed(seed); }

    void setTexture(Texture* t) { texture_ = t; }
    Texture* getTexture() const { return texture_.get(); }
    // From the file's GL factors; straight-alpha factors, as written in the file.
    void setBlendFunc(BlendFunc b) { blend_ = b; }
    BlendFunc getBlendFunc() const { return blend_; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer& r, const Affine& world) override;

protected:
    void allocateBuffers();

    ParticleEmitter emitter_;
    Ptr<Texture> texture_;
    BlendFunc blend_ = kBlendAlpha;
    PositionType positionType_ = PositionType::Free;
    bool loaded_ = false, autoRemove_ = false;
    std::vector<Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace kite
