/*
 * Makes a uniquely named directory under the system's temporary path and removes it with the
 * object. A file that cannot be read or a directory that cannot be opened gives an empty result.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <system_error>

namespace qvtest {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvtest-XXXXXX";
    // mkdtemp overwrites the X's in base's own buffer. On failure path_ stays empty and the
    // destructor removes nothing.
    if (char* p = mkdtemp(base.data())) path_ = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> listDirectory(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qvtest
