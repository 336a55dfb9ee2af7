#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qvtest {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvtest-XXXXXX";
    if (char* p = mkdtemp(base.data())) path_ = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace qvtest
