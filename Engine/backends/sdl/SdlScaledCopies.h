#pragma once
// Which copies of a picture, stretched once to a size it is drawn at, the software
// renderer keeps, and which draw may show one instead of stretching the picture again.
//
// A size held over frames is worth a copy; one that changes every frame (a picture being
// scaled by an action) is stretched as it is drawn. A few sizes are kept per picture: rows
// gliding past land on whole pixels one way or the other, so their pictures are drawn one
// pixel taller or shorter from frame to frame, and rows sharing a picture differ within a
// frame.
//
// A quad cut by the clip is another matter: SDL stretches only the part that shows,
// sampled a little differently from the whole picture stretched. Such a quad shows a copy
// only when the picture has been drawn at that one size alone, frame after frame (a picture
// standing still): the one copy kept for that, drawn clipped, is what such a screen has
// always shown.

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kite {

class SdlScaledCopies {
public:
    // A size drawn at, and the texture (the picture or one of its halved levels) it comes from.
    struct Key {
        int w = 0, h = 0;
        SDL_Texture* from = nullptr;
        bool operator==(const Key&) const = default;
    };
    struct Choice {
        bool make = false;  // make the copy for this size now (then store() it)
        bool use = false;   // draw from the copy of this size, if there is one
    };

    // Copies kept per picture, and sizes tracked on the way to one.
    static constexpr std::size_t kKept = 2;
    static constexpr std::size_t kTracked = 4;
    // A size drawn in this many frames, each within kSteadyGap frames of the one before, is
    // held.
    static constexpr int kSteadyFrames = 3;
    static constexpr int kSteadyGap = 2;

    // A draw of key in frame; whole: the quad lies inside the clip. mayMake: a copy of
    // this size may be made now (the frame's time for copies and the size allow it).
    Choice draw(const Key& key, std::uint64_t frame, bool whole, bool mayMake);
    // The copy kept for key, or nullptr.
    SDL_Texture* find(const Key& key) const;
    // Keeps copy for key, in the place of the copy drawn longest ago (never the one a
    // picture held alone shows); returns the copy it replaces, for the caller to destroy.
    SDL_Texture* store(const Key& key, SDL_Texture* copy, std::uint64_t frame);
    // Gives every copy up (the caller destroys them); the sizes seen are remembered.
    std::vector<SDL_Texture*> release();
    // Whether a kept copy was made from `from`.
    bool madeFrom(const SDL_Texture* from) const;
    // Bytes of pixels the copies hold (four per pixel).
    std::size_t bytes() const;

private:
    struct Copy {
        Key key;
        SDL_Texture* sdl = nullptr;
        std::uint64_t lastDrawn = 0;
    };
    struct Sighting {
        Key key;
        int frames = 0;
        std::uint64_t last = 0;
    };
    Copy* copyOf(const Key& key);

    std::array<Copy, kKept> copies_;
    std::array<Sighting, kTracked> seen_;
    // The size drawn last and since when it has been the only one, and the size that the
    // picture was held at alone long enough for its copy to serve clipped quads too.
    Key alone_;
    std::uint64_t aloneSince_ = 0, aloneLast_ = 0;
    Key held_;
};

}  // namespace kite
