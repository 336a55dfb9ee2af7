// questions_gen <resources-dir>
// Writes the 16 question banks into the resource directory and the question pictures into
// "Geometry Images" of every resolution bucket. Files whose bytes would not change are left
// alone; pictures of earlier runs that no question uses any more are removed.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Content/questions/gen/GeometryPictures.h"
#include "Content/questions/rules/Bank.h"

namespace fs = std::filesystem;

namespace {

struct Bucket {
    const char* directory;
    double scale;  // pixels per design point
};

// The three image directories of the game and their content scale (bucket width / 768).
constexpr Bucket kBuckets[] = {
    {"BaseResolution", 2.0},
    {"tempresolution", 1.0},
    {"lowResolution", 483.0 / 768.0},
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` unless the file already holds exactly them. Returns false on failure.
bool writeIfChanged(const fs::path& path, const std::string& bytes, int& written) {
    std::error_code ec;
    if (fs::exists(path, ec) && readFile(path) == bytes) {
        return true;
    }
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            std::fprintf(stderr, "questions_gen: cannot write %s\n", temp.string().c_str());
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::fprintf(stderr, "questions_gen: cannot replace %s: %s\n", path.string().c_str(), ec.message().c_str());
        return false;
    }
    ++written;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: questions_gen <resources-dir>\n");
        return 2;
    }
    const fs::path root = argv[1];
    int written = 0;
    std::set<std::string> pictureNames;
    bool ok = true;

    struct Picture {
        const qvq::Figure* figure;
        fs::path path;
        double scale;
        std::string png;
    };
    std::vector<qvq::ChapterBank> banks;
    banks.reserve(qvq::kChapterCount);
    for (int chapter = 0; chapter < qvq::kChapterCount; ++chapter) {
        banks.push_back(qvq::generateChapter(chapter));
        for (const qvq::LevelQuestions& level : banks.back()) {
            if (level.size() != static_cast<std::size_t>(qvq::kQuestionsPerLevel)) {
                std::fprintf(stderr, "questions_gen: %s has a level without %d questions\n",
                             qvq::bankFileName(chapter).c_str(), qvq::kQuestionsPerLevel);
                ok = false;
            }
        }
        ok = writeIfChanged(root / qvq::bankFileName(chapter), qvq::bankJson(banks.back()), written) && ok;
    }

    std::vector<Picture> pictures;
    for (const qvq::ChapterBank& bank : banks) {
        for (const qvq::LevelQuestions& level : bank) {
            for (const qvq::Question& q : level) {
                if (!q.figure) {
                    continue;
                }
                pictureNames.insert(q.imagePath);
                for (const Bucket& b : kBuckets) {
                    pictures.push_back({&*q.figure,
                                        root / b.directory / std::string(qvq::kPictureDirectory) / q.imagePath,
                                        b.scale, {}});
                }
            }
        }
    }

    // Drawing dominates the run time; every picture has its own cairo surface, so they are
    // drawn on all cores and written afterwards in order.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < pictures.size(); i = next++) {
            pictures[i].png = qvq::drawFigurePng(*pictures[i].figure, pictures[i].scale);
        }
    };
    const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& t : pool) {
        t.join();
    }
    for (const Picture& p : pictures) {
        if (p.png.empty()) {
            std::fprintf(stderr, "questions_gen: cannot draw %s\n", p.path.string().c_str());
            ok = false;
            continue;
        }
        ok = writeIfChanged(p.path, p.png, written) && ok;
    }

    // Pictures of questions that no longer exist.
    const std::regex ours("[a-z0-9]+_[0-9]{2}_[0-9]{2}\\.png");
    for (const Bucket& b : kBuckets) {
        fs::path dir = root / b.directory / std::string(qvq::kPictureDirectory);
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            continue;
        }
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
            std::string name = e.path().filename().string();
            if (std::regex_match(name, ours) && pictureNames.count(name) == 0) {
                fs::remove(e.path(), ec);
            }
        }
    }

    std::printf("questions_gen: %d banks, %zu pictures, %d files updated\n", qvq::kChapterCount, pictureNames.size(),
                written);
    return ok ? 0 : 1;
}
