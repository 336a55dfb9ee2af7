// Review aids: a few screens composed from the finished middle-bucket pictures with the
// game's placement rules, so proportions can be judged before the game itself runs them.
// Written only with --review; never part of the resource tree.

#include <cairo.h>

#include <filesystem>
#include <map>
#include <string>

#include "Content/gen/Draw.h"
#include "Content/gen/Extras.h"

namespace qvart {

namespace {

namespace fs = std::filesystem;

// The context is borrowed and must stay valid while a screen draws; the cached surfaces belong to
// the Mock and live until its destructor. It is filled by position in writeReviewMocks, so the
// order of the first fields matters.
struct Mock {
    cairo_t* cr;
    fs::path dir;
    double W, H;  // design size; y grows upwards as in the game
    std::map<std::string, cairo_surface_t*> cache;

    // Each file is read once per screen. Cairo answers a failed load with an error surface rather
    // than null, and that is cached as well, so a missing picture is tried once and put() skips it
    // by its status.
    cairo_surface_t* img(const std::string& p) {
        auto it = cache.find(p);
        if (it != cache.end()) return it->second;
        cairo_surface_t* s = cairo_image_surface_create_from_png((dir / p).string().c_str());
        cache[p] = s;
        return s;
    }
    // Places a picture with its anchor point at (x, y) in design points.
    void put(const std::string& p, double x, double y, double ax = 0.5, double ay = 0.5, double scale = 1) {
        cairo_surface_t* s = img(p);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return;
        // The picture's pixels are taken one for one as design points, before `scale` is applied.
        double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_save(cr);
        // Screens count y from the bottom and cairo from the top, hence H - y here and in text().
        cairo_translate(cr, x, H - y);
        cairo_scale(cr, scale, scale);
        // ay also counts from the bottom: for a picture 100 high, ay = 1 gives offset 0, so it
        // hangs down from the point, and ay = 0 gives -100, so it stands on it.
        cairo_set_source_surface(cr, s, -w * ax, -h * (1 - ay));
        cairo_paint(cr);
        cairo_restore(cr);
    }
    void text(const std::string& t, double x, double y, double size, const std::string& font = "display",
              RGBA c = RGBA{1, 1, 1, 1}) {
        TextStyle st;
        st.font = font;
        st.size = size;
        st.fill = c;
        drawText(cr, t, x, H - y, st);
    }
    void background() {
        // The picture is enlarged about its centre by the screen's aspect: 1024 / 768 is 1.33, and
        // 1365.33 / 768 is 1.78.
        double k = H / W;
        put("bg.png", W / 2, H / 2, 0.5, 0.5, k);
    }
    ~Mock() {
        for (auto& [k, s] : cache) cairo_surface_destroy(s);
    }
};

void homeScreen(Mock& m) {
    m.background();
    double cy = m.H / 2;
    m.put("Intro&home_screen/gamemodeBG1.png", m.W / 2, cy + 210);
    m.put("Intro&home_screen/single_playr_btn.png", m.W / 2, cy - 170 - 100, 0.5, 0.5, 1.2);
    m.put("Intro&home_screen/multi_playr_btn.png", m.W / 2, cy - 290 - 120, 0.5, 0.5, 1.2);
    m.put("Intro&home_screen/option_btn.png", m.W / 2, cy - 410 - 140, 0.5, 0.5, 1.2);
}

void levelScreen(Mock& m) {
    m.background();
    m.put("Chapter_select_screen/addition_bar.png", m.W / 2, m.H, 0.5, 1);
    m.text("ADDITION", m.W / 2, m.H - 52, 40);
    m.put("rankScene/home_btn.png", m.W - 50, m.H - 52);
    m.put("rankScene/back_btn.png", 50, m.H - 52);
    // Rows hold three or two levels; a 0 in the last column marks a row of two.
    const int rows[4][3] = {{1, 2, 3}, {4, 5, 0}, {6, 7, 8}, {9, 10, 0}};
    for (int r = 0; r < 4; ++r) {
        bool three = rows[r][2] != 0;
        // With W = 768 a row of three is centred at x = 178, 388 and 598, and a row of two at 308
        // and 518.
        double x0 = m.W - (three ? 590 : 460);
        double y = m.H / 2 + 220 - r * 220;
        for (int i = 0; i < (three ? 3 : 2); ++i) {
            int lvl = rows[r][i];
            double x = x0 + i * 210;
            bool locked = lvl > 5;
            m.put("Level_selection/" + std::string(locked ? "locked_" : "levl_") + std::to_string(lvl) + ".png", x, y,
                  0.5, 0.5, 1.2);
            if (!locked) {
                // The remainder only varies the sample: levels 1 to 5 show the pictures numbered
                // 1, 2, 3, 0 and 1.
                m.put("Level_selection/" + std::to_string(lvl % 4) + "_stras.png", x, y - 12 * 1.2, 0.5, 0.5, 1.2);
                m.text(std::to_string(lvl * 230), x, y - 50 * 1.2, 18 * 1.2);
            }
        }
    }
}

void quizScreen(Mock& m) {
    m.background();
    double top = m.H;
    m.put("Chapter_select_screen/addition_bar.png", m.W / 2, top, 0.5, 1);
    double by = top - 52;
    m.put("questionBank/score_colm.png", 130, by);
    m.text("250", 150, by, 30);
    m.put("questionBank/time_colm.png", m.W / 2, by);
    m.put("questionBank/coin_colm.png", m.W - 130, by);
    m.text("103", m.W - 110, by, 30);
    double cy = m.H / 2;
    m.put("questionBank/answer_colm.png", m.W / 2, cy + 170);
    m.text("3/10", 110, cy + 345, 30, "round");
    m.text("What is 27 + 15 ?", m.W / 2, cy + 170, 45, "text");
    const char* answers[] = {"42", "32", "41", "52"};
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 the row, so answer 2 is on the left of the second row,
        // 120 points below the first.
        double x = m.W / 2 + (i % 2 ? 190 : -190), y = cy - 130 - (i / 2) * 120;
        // Shows three states at once: the first answer, 42, marked right, the third marked wrong,
        // the other two plain.
        const char* pic = i == 0 ? "questionBank/option1_colm_r_ans.png" : i == 2 ? "questionBank/option1_colm_w_ans.png"
                                                                                  : "questionBank/option1_colm.png";
        m.put(pic, x, y);
        m.text(answers[i], x, y + 4, 40, "round");
    }
    m.put("questionBank/get_more_time_btn.png", m.W / 2, 50, 0.5, 0);
}

void dialogScreen(Mock& m) {
    // The level screen has to be painted first: the translucent black rectangle then dims it, and
    // the popup goes on top undimmed.
    levelScreen(m);
    cairo_rectangle(m.cr, 0, 0, m.W, m.H);
    setColor(m.cr, RGBA{0, 0, 0, 200 / 255.0});
    cairo_fill(m.cr);
    double cx = m.W / 2, cy = m.H / 2;
    m.put("ResultScreen/hw_did_u_fare_popup.png", cx, cy);
    m.text("Quit Confirmation", cx, cy + 210 - 25 - 25, 40, "sansBold", RGBA{0, 0, 0, 1});
    m.text("Are you sure you want to quit this game?", cx, cy, 30, "sansBold", RGBA{0, 0, 0, 1});
    m.put("yes_btn.png", cx + 100, cy - 210 + 20, 0.5, 0);
    m.put("no_btn.png", cx - 100, cy - 210 + 20, 0.5, 0);
}

}  // namespace

void writeReviewMocks(const std::string& reviewDir, const std::string& bucketDir) {
    struct Screen { const char* name; void (*fn)(Mock&); double H; };
    const Screen screens[] = {{"mock-home-9x16.png", homeScreen, 1365.33}, {"mock-levels-9x16.png", levelScreen, 1365.33},
                              {"mock-levels-3x4.png", levelScreen, 1024}, {"mock-quiz-3x4.png", quizScreen, 1024},
                              {"mock-quiz-9x19.png", quizScreen, 1664}, {"mock-dialog.png", dialogScreen, 1365.33}};
    for (auto& s : screens) {
        // The pixel height drops the fraction, 1365.33 becoming 1365, while the Mock keeps the
        // exact height for its layout.
        int w = 768, h = static_cast<int>(s.H);
        cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surf);
        Mock m{cr, bucketDir, 768, s.H, {}};
        s.fn(m);
        // The Mock outlives the context in each round, which works because its destructor touches
        // only the cached surfaces.
        cairo_destroy(cr);
        writePng(surf, (fs::path(reviewDir) / s.name).string());
        cairo_surface_destroy(surf);
    }
}

}  // namespace qvart
