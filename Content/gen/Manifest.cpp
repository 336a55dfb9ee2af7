/*
 * Reads the JSON manifest into flat lists and offers typed lookups with defaults. load() parses
 * the whole text into doc, then fills buckets, fonts and font roles, and last the pictures, where
 * one JSON entry can yield many records. Each record keeps a pointer into doc, so doc has to stay
 * alive and unchanged while the pictures are in use. The lookups str(), num() and flag() return
 * the default when the key is missing or holds another type.
 */
#include "Content/gen/Manifest.h"

#include <rapidjson/error/en.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qvart {

int pixels(double points, double factor) {
    // lround rounds halves away from zero: 33 points at factor 0.5 are 16.5 and become 17. Very
    // small results such as 0.3 round to 0 and are raised to 1.
    long v = std::lround(points * factor);
    return v < 1 ? 1 : static_cast<int>(v);
}

std::string str(const rapidjson::Value& v, const char* key, const std::string& def) {
    if (!v.IsObject()) return def;
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsString() ? it->value.GetString() : def;
}

double num(const rapidjson::Value& v, const char* key, double def) {
    if (!v.IsObject()) return def;
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : def;
}

bool flag(const rapidjson::Value& v, const char* key, bool def) {
    if (!v.IsObject()) return def;
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : def;
}

namespace {

std::string replaceNumber(const std::string& pattern, int n) {
    auto pos = pattern.find("%d");
    if (pos == std::string::npos) return pattern;
    return pattern.substr(0, pos) + std::to_string(n) + pattern.substr(pos + 2);
}

// Cuts the last four characters, so "a/b.png" becomes "a/b_hvr.png". It relies on load() having
// checked the suffix.
std::string hoverName(const std::string& path) { return path.substr(0, path.size() - 4) + "_hvr.png"; }

}  // namespace

bool Manifest::load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "content_gen: cannot read %s\n", file.c_str());
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject()) {
        std::fprintf(stderr, "content_gen: %s: %s at offset %zu\n", file.c_str(),
                     rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset());
        return false;
    }
    for (auto& b : doc["buckets"].GetArray()) buckets.push_back({b["dir"].GetString(), b["factor"].GetDouble()});
    for (auto& f : doc["fonts"]["files"].GetArray()) {
        FontFile ff{f["name"].GetString(), f["source"].GetString(), {}, flag(f, "install", true)};
        if (f.HasMember("licences"))
            for (auto& l : f["licences"].GetArray()) ff.licences.push_back(l.GetString());
        fonts.push_back(ff);
    }
    for (auto& r : doc["fonts"]["roles"].GetObject()) fontRoles[r.name.GetString()] = r.value.GetString();

    for (auto& p : doc["pictures"].GetArray()) {
        std::string path = p["path"].GetString();
        if (path.size() < 5 || path.substr(path.size() - 4) != ".png") {
            std::fprintf(stderr, "content_gen: picture %s is not a .png\n", path.c_str());
            return false;
        }
        int first = -1, last = -1;
        if (p.HasMember("range")) {
            first = p["range"][0].GetInt();
            last = p["range"][1].GetInt();
        }
        // Without a range both ends are -1, so the body runs once with n = -1 and then breaks. A
        // range of [1, 3] gives three pictures, six with hover.
        for (int n = first; n <= last; ++n) {
            Picture pic;
            pic.path = n >= 0 ? replaceNumber(path, n) : path;
            pic.w = p["size"][0].GetDouble();
            pic.h = p["size"][1].GetDouble();
            pic.kind = p["kind"].GetString();
            pic.state = str(p, "state", "normal");
            pic.number = n;
            // p refers to the element inside doc, not to a copy, so its address outlives the loop.
            pic.entry = &p;
            pictures.push_back(pic);
            if (flag(p, "hover")) {
                Picture hv = pic;
                hv.path = hoverName(pic.path);
                hv.state = str(p, "hoverState", "pressed");
                pictures.push_back(hv);
            }
            if (n < 0) break;
        }
    }
    return true;
}

const FontFile* Manifest::font(const std::string& name) const {
    for (auto& f : fonts)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace qvart
