// The property-list reader and the particle settings read from it: any bytes give a tree
// or a refusal with a reason, and a configuration that is read drives an emitter for a
// few frames; the same bytes as a file give a particle system, empty when they are bad.

#include <cmath>
#include <cstdint>
#include <string>

#include "base/Object.h"
#include "fuzz/support/FuzzSupport.h"
#include "services/FileUtils.h"
#include "widgets/ParticleEmitter.h"
#include "widgets/ParticleSystem.h"
#include "widgets/PropertyList.h"

namespace {

// Walks the whole tree through the lenient readers.
void readAll(const kite::PlistValue& v, int depth) {
    v.asDouble();
    v.asInt();
    v.asBool();
    v.asString();
    (void)v["maxParticles"];
    for (const kite::PlistValue& item : v.items()) readAll(item, depth + 1);
    for (const auto& [key, value] : v.entries()) readAll(value, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    const std::string text(qvfuzz::textOf(data, size));
    kite::PlistValue root;
    std::string error;
    if (!kite::parsePlist(text, root, &error)) {
        check(!error.empty() && root.isNull(), "a refusal says why and leaves nothing");
    } else {
        readAll(root, 0);
        kite::ParticleConfig config;
        if (kite::ParticleConfig::fromPlist(root, config, &error)) {
            check(config.maxParticles >= 0 && config.maxParticles <= kite::ParticleConfig::kMaxParticlesLimit,
                  "the pool stays within its limit");
            config.emissionRate();
            config.blendFunc();
            kite::ParticleEmitter emitter;
            emitter.configure(config);
            emitter.seed(size);
            for (float dt : {1 / 60.f, 1 / 60.f, 0.5f, 1 / 60.f}) {
                emitter.update(dt);
                check(emitter.count() >= 0 && emitter.count() <= emitter.capacity(), "live particles fit the pool");
            }
        }
    }

    env.putFile("fuzz.plist", text);
    kite::ParticleSystem* system = kite::ParticleSystem::create(env.dir_.file("fuzz.plist"));
    check(system != nullptr, "a particle system is never null");
    kite::drainAutoreleasePool();
    env.tidy();
    return 0;
}
