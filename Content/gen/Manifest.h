#pragma once
// The content manifest: palette, fonts, buckets, pictures and the shared files. Numbered
// series ("range") and pressed companions ("hover") are expanded here, so every consumer
// sees the same flat list of pictures.

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace qvart {

struct Bucket {
    std::string dir;
    double factor = 1;
};

// One picture to draw. `entry` points into the manifest document (kept alive by Manifest);
// `number` is the series value (or -1) and `state` the drawn state.
struct Picture {
    std::string path;
    double w = 0, h = 0;
    std::string kind;
    std::string state = "normal";
    int number = -1;
    const rapidjson::Value* entry = nullptr;
};

struct FontFile {
    std::string name;     // file name in the resource tree
    std::string source;   // font file installed by the system packages
    std::vector<std::string> licences;
    bool install = true;  // false: used only to draw pictures
};

struct Manifest {
    rapidjson::Document doc;
    std::vector<Bucket> buckets;
    std::vector<Picture> pictures;
    std::vector<FontFile> fonts;
    std::map<std::string, std::string> fontRoles;  // role -> resource font name

    // Reads and expands the file; false and a message on stderr when it is unusable.
    bool load(const std::string& file);
    const FontFile* font(const std::string& name) const;
};

// Pixel size of a design size in a bucket: round(points x factor), at least 1.
int pixels(double points, double factor);

// Parameter access with defaults.
std::string str(const rapidjson::Value& v, const char* key, const std::string& def = "");
double num(const rapidjson::Value& v, const char* key, double def = 0);
bool flag(const rapidjson::Value& v, const char* key, bool def = false);

}  // namespace qvart
