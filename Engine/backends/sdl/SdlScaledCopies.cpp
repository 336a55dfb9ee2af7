/*
 * Decides when a picture is worth stretching once to a size, and which of those copies stay.
 * draw() counts sightings and answers whether to make or use a copy; the caller then hands the new
 * texture to store(), and find() returns it. No SDL call is made here: textures pushed out by
 * store() or release() go back to the caller.
 */
#include "backends/sdl/SdlScaledCopies.h"

#include <algorithm>

namespace kite {

SdlScaledCopies::Copy* SdlScaledCopies::copyOf(const Key& key) {
    for (Copy& c : copies_)
        if (c.sdl && c.key == key) return &c;
    return nullptr;
}

SDL_Texture* SdlScaledCopies::find(const Key& key) const {
    for (const Copy& c : copies_)
        if (c.sdl && c.key == key) return c.sdl;
    return nullptr;
}

SdlScaledCopies::Choice SdlScaledCopies::draw(const Key& key, std::uint64_t frame, bool whole, bool mayMake) {
    // The one size drawn alone: any other size drawn starts it again.
    bool madeHeld = false;
    if (!(held_ == key)) {
        if (alone_ == key && aloneLast_ + 1 >= frame) {
            aloneLast_ = frame;
            // Both ends count: alone in frames 10, 11 and 12 gives 12 - 10 + 1 = 3, enough to
            // hold.
            if (frame - aloneSince_ + 1 >= static_cast<std::uint64_t>(kSteadyFrames) && mayMake) {
                held_ = key;
                madeHeld = true;
            }
        } else {
            alone_ = key;
            aloneSince_ = aloneLast_ = frame;
        }
    }
    const bool held = held_ == key;
    if (Copy* c = copyOf(key)) {
        c->lastDrawn = frame;
        // A clipped quad is refused even an existing copy unless its size is held.
        return {false, whole || held};
    }
    Sighting* seen = nullptr;
    for (Sighting& g : seen_)
        if (g.frames > 0 && g.key == key) seen = &g;
    if (!seen) {
        seen = &*std::min_element(seen_.begin(), seen_.end(),
                                  [](const Sighting& a, const Sighting& b) { return a.last < b.last; });
        *seen = Sighting{key, 1, frame};
    } else if (seen->last != frame) {
        // Last seen in 10, a draw in 12 continues the count; one in 13 restarts it at 1.
        seen->frames = seen->last + kSteadyGap >= frame ? seen->frames + 1 : 1;
        seen->last = frame;
    }
    const bool make = madeHeld || (seen->frames >= kSteadyFrames && mayMake);
    return {make, make && (whole || held)};
}

SDL_Texture* SdlScaledCopies::store(const Key& key, SDL_Texture* copy, std::uint64_t frame) {
    if (Copy* c = copyOf(key)) {
        SDL_Texture* old = c->sdl;
        *c = Copy{key, copy, frame};
        return old;
    }
    Copy* slot = nullptr;
    for (Copy& c : copies_) {
        if (c.sdl && c.key == held_) continue;
        // Empty slots rank 0, below even a copy drawn in frame 0. One slot is always left, since
        // keys are unique and only one is held.
        if (!slot || (c.sdl ? c.lastDrawn + 1 : 0) < (slot->sdl ? slot->lastDrawn + 1 : 0)) slot = &c;
    }
    SDL_Texture* old = slot->sdl;
    *slot = Copy{key, copy, frame};
    return old;
}

std::vector<SDL_Texture*> SdlScaledCopies::release() {
    std::vector<SDL_Texture*> out;
    for (Copy& c : copies_) {
        if (c.sdl) out.push_back(c.sdl);
        c = Copy{};
    }
    // Clipped quads must earn a held size again.
    held_ = Key{};
    return out;
}

bool SdlScaledCopies::madeFrom(const SDL_Texture* from) const {
    for (const Copy& c : copies_)
        if (c.sdl && c.key.from == from) return true;
    return false;
}

std::size_t SdlScaledCopies::bytes() const {
    std::size_t n = 0;
    for (const Copy& c : copies_)
        if (c.sdl) n += static_cast<std::size_t>(c.key.w) * static_cast<std::size_t>(c.key.h) * 4;
    return n;
}

}  // namespace kite
