// Which stretched copies the software renderer keeps for a picture and which draws show
// them: sequences of frames, each with the sizes a picture is drawn at, against what each
// draw does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/SdlScaledCopies.h"

namespace {

using kite::SdlScaledCopies;

// A draw: its height (the width stays 100), and whether the clip cuts it.
struct Draw {
    int h;
    bool cut = false;
};

// Stand-ins for textures: only their addresses are compared, never what they point at.
SDL_Texture* fake(int n) {
    static char slots[64];
    return reinterpret_cast<SDL_Texture*>(&slots[n]);
}

SDL_Texture* const kPicture = fake(0);

// Runs frames of draws (copies may be made whenever asked) and writes one letter per draw:
// m a copy made and shown, M made but stretched, c a copy shown, s stretched; frames
// separated by blanks.
std::string run(SdlScaledCopies& copies, const std::vector<std::vector<Draw>>& frames, std::uint64_t& frame,
                int& made) {
    std::string out;
    for (const auto& draws : frames) {
        ++frame;
        if (!out.empty()) out += ' ';
        for (const Draw& d : draws) {
            const SdlScaledCopies::Key key{100, d.h, kPicture};
            const SdlScaledCopies::Choice c = copies.draw(key, frame, !d.cut, true);
            if (c.make) {
                EXPECT_EQ(copies.find(key), nullptr) << "a copy made twice";
                SDL_Texture* replaced = copies.store(key, fake(1 + (made++ % 60)), frame);
                (void)replaced;
            }
            const bool shown = c.use && copies.find(key) != nullptr;
            out += c.make ? (shown ? 'm' : 'M') : (shown ? 'c' : 's');
        }
    }
    return out;
}

std::vector<std::vector<Draw>> repeat(const std::vector<std::vector<Draw>>& pattern, int times) {
    std::vector<std::vector<Draw>> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

TEST(ScaledCopiesTest, SizesHeldOverFramesGetCopiesAndCutDrawsShowOnlyThePictureHeldAlone) {
    struct Case {
        const char* name;
        std::vector<std::vector<Draw>> frames;
        std::string expected;
    };
    const Case cases[] = {
        {"one size, frame after frame", repeat({{{40}}}, 5), "s s m c c"},
        {"a size that changes every frame", {{{40}}, {{41}}, {{42}}, {{43}}, {{44}}, {{45}}}, "s s s s s s"},
        {"a size back within the gap", {{{40}}, {{41}}, {{40}}, {{41}}, {{40}}, {{41}}, {{40}}}, "s s s s m m c"},
        {"a size back too late", {{{40}}, {{41}}, {{42}}, {{40}}, {{43}}, {{44}}, {{40}}}, "s s s s s s s"},
        {"two heights in one frame (rows sharing a picture)", repeat({{{40}, {41}}}, 4), "ss ss mm cc"},
        // Cut: stretched, as SDL stretches the part that shows, until the picture stands
        // still at that one size; then its copy is shown cut as well.
        {"cut, one size", repeat({{{40, true}}}, 4), "s s m c"},
        {"cut, two heights", repeat({{{40, true}, {41, true}}}, 4), "ss ss MM ss"},
        {"cut and whole at one height, another height between",
         {{{40}}, {{41}}, {{40, true}}, {{41}}, {{40}}, {{40, true}}},
         "s s s s m s"},
        {"a third height replaces the copy drawn longest ago",
         {{{40}}, {{40}}, {{40}}, {{41}}, {{41}}, {{41}}, {{40}}, {{42}}, {{42}}, {{42}}, {{40}}, {{41}}},
         "s s m s s m c s s m c s"},
    };
    for (const Case& c : cases) {
        SdlScaledCopies copies;
        std::uint64_t frame = 100;
        int made = 0;
        EXPECT_EQ(run(copies, c.frames, frame, made), c.expected) << c.name;
    }
}

TEST(ScaledCopiesTest, APictureHeldAloneKeepsItsCopyWhileOtherSizesComeAndGo) {
    SdlScaledCopies copies;
    std::uint64_t frame = 0;
    int made = 0;
    // Held at 40 alone: its copy serves cut draws.
    EXPECT_EQ(run(copies, repeat({{{40}}}, 3), frame, made), "s s m");
    // Two other sizes held meanwhile take the other place by turns; 40 keeps its own.
    EXPECT_EQ(run(copies, repeat({{{41}, {42}}}, 3), frame, made), "ss ss mm");
    EXPECT_EQ(run(copies, {{{40, true}}}, frame, made), "c");
    EXPECT_EQ(made, 3);
}

TEST(ScaledCopiesTest, NoCopyIsMadeWhileTheFrameHasNoTimeForIt) {
    SdlScaledCopies copies;
    const SdlScaledCopies::Key key{100, 40, kPicture};
    for (std::uint64_t f = 1; f <= 5; ++f) EXPECT_FALSE(copies.draw(key, f, true, false).make) << f;
    // Still held: the first frame with time makes it.
    EXPECT_TRUE(copies.draw(key, 6, true, true).make);
}

TEST(ScaledCopiesTest, ReleasingGivesEveryCopyBackAndRemembersTheSizesSeen) {
    SdlScaledCopies copies;
    const SdlScaledCopies::Key a{100, 40, kPicture}, b{100, 41, kPicture}, halved{50, 20, fake(63)};
    copies.store(a, fake(1), 1);
    copies.store(halved, fake(2), 1);
    EXPECT_EQ(copies.bytes(), (100u * 40 + 50 * 20) * 4);
    EXPECT_TRUE(copies.madeFrom(kPicture));
    EXPECT_TRUE(copies.madeFrom(fake(63)));
    EXPECT_EQ(copies.store(b, fake(3), 2), fake(1)) << "the copy drawn longest ago goes";
    std::vector<SDL_Texture*> given = copies.release();
    EXPECT_EQ(given.size(), 2u);
    EXPECT_EQ(copies.bytes(), 0u);
    EXPECT_FALSE(copies.madeFrom(kPicture));
    EXPECT_EQ(copies.find(b), nullptr);
    EXPECT_TRUE(copies.release().empty());
}

}  // namespace
