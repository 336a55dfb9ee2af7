// content_gen: draws every picture of the manifest into the three bucket directories and
// writes the shared resources (fonts, bitmap fonts, particles, sound, configuration).
//
//   content_gen --manifest Content/manifest.json --out build/Resources [--review DIR] [--jobs N]

#include <cairo.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Content/gen/Draw.h"
#include "Content/gen/Extras.h"
#include "Content/gen/Manifest.h"
#include "Content/gen/Painters.h"

namespace fs = std::filesystem;
using namespace qvart;

namespace {

// Set from worker threads and read by main after the pools have joined. A failure does not stop
// the remaining tasks; it only turns the exit code into 1.
std::atomic<bool> failed{false};

void fail(const std::string& what) {
    std::fprintf(stderr, "content_gen: %s\n", what.c_str());
    failed = true;
}

// Runs the tasks on `jobs` threads and returns once all have been joined, so tasks may refer to
// the caller's locals. They are started in vector order but may finish in any order. A task has to
// report trouble through fail(): an exception leaving a thread's function would end the program.
void runParallel(std::vector<std::function<void()>>& tasks, unsigned jobs) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < jobs; ++t) {
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one worker. Each worker leaves on
            // its first index past the end, so with 10 tasks and 4 threads the counter stops at
            // 14.
            for (std::size_t i; (i = next++) < tasks.size();) tasks[i]();
            // Called on the worker itself, after its last task, rather than once from the main
            // thread.
            releaseThreadFonts();
        });
    }
    for (auto& th : pool) th.join();
}

bool renderPicture(const Picture& pic, const Bucket& b, const fs::path& outRoot) {
    int pw = pixels(pic.w, b.factor), ph = pixels(pic.h, b.factor);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    // Points map exactly onto the rounded pixel box.
    cairo_scale(cr, pw / pic.w, ph / pic.h);
    paintPicture(cr, pic);
    // A cairo context keeps its first error, so one check covers the whole painting. It must be
    // read before the context is destroyed.
    cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    // If the painting failed, the && skips the write, so no half-drawn PNG is stored.
    bool ok = st == CAIRO_STATUS_SUCCESS && writePng(s, (outRoot / b.dir / pic.path).string());
    cairo_surface_destroy(s);
    if (!ok) fail("drawing " + pic.path + " for " + b.dir + ": " + cairo_status_to_string(st));
    return ok;
}

bool copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // copy_file sets ec anew, so a directory that could not be created shows up here as a failed
    // copy.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("copying " + from.string() + ": " + ec.message());
    return !ec;
}

// Gives an empty string when the file cannot be opened; installFonts relies on that to notice a
// missing licence.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode keeps the line ends as given on every platform. A stream that never opened is also
// caught by the check after writing.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) fail("writing " + p.string());
}

std::string prettyJson(const rapidjson::Value& v) {
    rapidjson::StringBuffer sb;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
    w.SetIndent(' ', 4);
    v.Accept(w);
    return std::string(sb.GetString()) + "\n";
}

// Fonts not marked for installing are skipped here, though roles may still use them for drawing.
void installFonts(const Manifest& m, const fs::path& out) {
    for (auto& f : m.fonts) {
        if (!f.install) continue;
        copyFile(f.source, out / f.name);
        // Licence next to the font: which system file it is, then the licence texts.
        std::string text = f.name + " is an unchanged copy of " + fs::path(f.source).filename().string() +
                           ", distributed under the licence below.\n\n";
        for (auto& l : f.licences) {
            std::string body = readFile(l);
            // An empty licence file counts as missing too. The run goes on and writes the
            // remaining text, but ends with exit code 1.
            if (body.empty()) fail("missing licence text " + l);
            text += body + "\n";
        }
        fs::path lic = out / f.name;
        // Only the last path component is replaced: fonts/Some.ttf gets its licence in
        // fonts/Some-LICENSE.txt.
        lic.replace_filename(lic.stem().string() + "-LICENSE.txt");
        writeText(lic, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string manifestFile, outDir, reviewDir;
    // hardware_concurrency may return 0 when the count is unknown; at least one worker is needed
    // or no task would run.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it. An option at the very end yields an empty
        // string: for --out that leads to the usage message below, for --jobs it becomes 0 and is
        // raised to 1.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--manifest") manifestFile = value();
        else if (a == "--out") outDir = value();
        else if (a == "--review") reviewDir = value();
        else if (a == "--jobs") jobs = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else {
            std::fprintf(stderr, "usage: content_gen --manifest FILE --out DIR [--review DIR] [--jobs N]\n");
            return 2;
        }
    }
    if (manifestFile.empty() || outDir.empty()) {
        std::fprintf(stderr, "usage: content_gen --manifest FILE --out DIR [--review DIR] [--jobs N]\n");
        return 2;
    }
    auto started = std::chrono::steady_clock::now();

    Manifest m;
    if (!m.load(manifestFile)) return 1;
    std::map<std::string, RGBA> palette;
    // Palette and font files are handed over on the main thread before preparePainters and before
    // any worker starts, since the painting comes after both.
    for (auto& c : m.doc["palette"].GetObject()) palette[c.name.GetString()] = parseColor(c.value.GetString());
    setPalette(palette);
    std::map<std::string, std::string> roleFiles;
    for (auto& [role, name] : m.fontRoles) {
        const FontFile* f = m.font(name);
        if (!f) {
            std::fprintf(stderr, "content_gen: font role %s names unknown font %s\n", role.c_str(), name.c_str());
            return 1;
        }
        roleFiles[role] = f->source;
    }
    setFontFiles(roleFiles);

    // Kinds and paths are checked before the output directory is made, so a bad manifest stops the
    // run with nothing written. A path listed twice would have two workers writing the same file.
    std::set<std::string> seen;
    for (auto& p : m.pictures) {
        if (!knownKind(p.kind)) {
            std::fprintf(stderr, "content_gen: %s has unknown kind %s\n", p.path.c_str(), p.kind.c_str());
            return 1;
        }
        if (!seen.insert(p.path).second) {
            std::fprintf(stderr, "content_gen: %s is listed twice\n", p.path.c_str());
            return 1;
        }
    }

    preparePainters(m.pictures);

    fs::path out = outDir;
    fs::create_directories(out);

    // Largest pictures first, so the pool does not end waiting on one big background.
    std::vector<std::pair<double, std::function<void()>>> weighted;
    // The weight is the picture's pixel area: 100 x 50 points at factor 2 weigh 20000. The tasks
    // hold references to elements of m, so its lists must not change until the pool is done.
    for (auto& p : m.pictures)
        for (auto& b : m.buckets) weighted.emplace_back(p.w * p.h * b.factor * b.factor, [&p, &b, &out] { renderPicture(p, b, out); });
    // Pictures of equal weight keep the manifest's order.
    std::stable_sort(weighted.begin(), weighted.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<std::function<void()>> tasks;
    for (auto& w : weighted) tasks.push_back(std::move(w.second));

    const auto& d = m.doc;
    // These jobs go behind the sorted pictures, in the same pool. They refer to values inside
    // m.doc, which must stay unchanged meanwhile.
    for (auto& f : d["bitmapFonts"].GetArray())
        tasks.push_back([&f, &out] {
            if (!writeBitmapFont(out.string(), f)) fail("bitmap font " + str(f, "file"));
        });
    for (auto& p : d["particles"].GetArray())
        tasks.push_back([&p, &out] {
            if (!writeParticles(out.string(), p)) fail("particles " + str(p, "file"));
        });
    for (auto& s : d["sounds"].GetArray())
        tasks.push_back([&s, &out] {
            if (!writeSound(out.string(), s)) fail("sound " + str(s, "file"));
        });
    // Waits for every picture; the contact sheets and mocks below read the PNG files from disk.
    runParallel(tasks, jobs);

    installFonts(m, out);
    writeText(out / "fonts/system-fonts.json", prettyJson(d["systemFonts"]));
    writeText(out / "config.json", prettyJson(d["config"]));

    // Contact sheets need the finished pictures.
    std::vector<std::function<void()>> sheets;
    for (auto& b : m.buckets) {
        sheets.push_back([&m, &b, &out] {
            char title[160];
            std::snprintf(title, sizeof title, "%s  (%.8g px per point, %zu pictures)", b.dir.c_str(), b.factor,
                          m.pictures.size());
            if (!writeContactSheet((out / ("contact-sheet-" + b.dir + ".png")).string(), (out / b.dir).string(),
                                   m.pictures, title, 10))
                fail("contact sheet " + b.dir);
        });
    }
    if (!reviewDir.empty()) {
        // Smaller pages of the middle bucket, easier to look at one by one.
        const std::size_t perPage = 30;
        // The second bucket, which is the middle one of three, or the first if there is only one.
        const Bucket* mid = &m.buckets[m.buckets.size() > 1 ? 1 : 0];
        for (std::size_t start = 0; start < m.pictures.size(); start += perPage) {
            // `start` and `mid` are copied because both are gone by the time the pool runs. With
            // 65 pictures the third page starts at 60, is named page-03.png and is titled
            // "pictures 61 to 65".
            sheets.push_back([&m, mid, start, &out, reviewDir] {
                std::vector<Picture> page(m.pictures.begin() + static_cast<long>(start),
                                          m.pictures.begin() + static_cast<long>(std::min(start + perPage, m.pictures.size())));
                char name[64], title[96];
                std::snprintf(name, sizeof name, "page-%02zu.png", start / perPage + 1);
                std::snprintf(title, sizeof title, "%s, pictures %zu to %zu", mid->dir.c_str(), start + 1,
                              start + page.size());
                writeContactSheet((fs::path(reviewDir) / name).string(), (out / mid->dir).string(), page, title, 6);
            });
        }
    }
    if (!reviewDir.empty()) {
        const Bucket* mid = &m.buckets[m.buckets.size() > 1 ? 1 : 0];
        sheets.push_back([mid, &out, reviewDir] { writeReviewMocks(reviewDir, (out / mid->dir).string()); });
    }
    runParallel(sheets, jobs);

    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("content_gen: %zu pictures x %zu buckets in %.1f s with %u threads\n", m.pictures.size(),
                m.buckets.size(), secs, jobs);
    // Exit codes: 0 for success, 1 for a bad manifest or any failed output, 2 for wrong arguments.
    return failed ? 1 : 0;
}
