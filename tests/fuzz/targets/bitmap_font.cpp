// The bitmap-font reader: any bytes as a .fnt file give a font or a refusal with a reason,
// and a label laid out with a font that is read stays a label (glyphs looked up, kerning
// applied, pages loaded from beside the file).

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Object.h"
#include "fuzz/support/FuzzSupport.h"
#include "render/BitmapFont.h"
#include "render/Label.h"
#include "support/Harness.h"

namespace {

// Every character the game's clock fonts hold, a line break and one the fonts lack.
const std::string kText = "0123456789:. +-=?ABCxyz\nQuorvix 12:30\xE2\x82\xAC";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    static qvtest::Harness* harness = [&] {
        auto* h = new qvtest::Harness(kite::Size(720, 1280));
        // One small picture under the page names of the seeds, so their glyphs get quads.
        for (const char* page : {"page.png", "debussyBMFont.png"})
            std::filesystem::copy_file(QV_FUZZ_DIR "/page.png", env.dir_.file(page),
                                       std::filesystem::copy_options::overwrite_existing);
        return h;
    }();
    (void)harness;

    const std::string text(qvfuzz::textOf(data, size));
    std::string error;
    std::shared_ptr<kite::BitmapFont> font = kite::BitmapFont::parse(text, error);
    if (!font) {
        check(!error.empty(), "a refusal says why");
    } else {
        check(font->lineHeight > 0 && !font->pages.empty(), "a font has a line height and a page");
        for (const auto& [c, g] : font->glyphs)
            check(g.page >= 0 && static_cast<std::size_t>(g.page) < font->pages.size(), "glyphs name pages");
        for (char32_t c : kText) font->kerningAmount(c, U'1');
    }

    env.putFile("fuzz.fnt", text);
    kite::BitmapFont::clearCache();
    kite::BitmapLabel* label = kite::BitmapLabel::create(kText, env.dir_.file("fuzz.fnt"));
    check(label != nullptr, "a bitmap label is made even from a bad file");
    for (std::size_t i = 0; i < label->getQuadCount(); ++i) label->getQuadRect(i);
    label->setString("7");
    kite::drainAutoreleasePool();
    kite::BitmapFont::clearCache();
    env.tidy();
    return 0;
}
