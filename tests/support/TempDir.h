#pragma once
// A fresh private directory for one test, removed with its contents afterwards, and the two
// file reads tests check results with.

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// The whole file as bytes ("" when it cannot be read).
std::string readWholeFile(const std::filesystem::path& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& dir);

}  // namespace qvtest
