#pragma once
// Resource lookup and the writable directory.

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

class FileUtils {
public:
    static FileUtils* get();

    // --- Resources ---------------------------------------------------------
    // Search paths are tried front first; each is a directory (absolute, or relative to the
    // resource root). The resource root is tried last.
    void setResourceRoot(const std::string& dir);
    const std::string& getResourceRoot() const { return root_; }
    void addSearchPathFront(const std::string& dir);
    void setSearchPaths(const std::vector<std::string>& dirs);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    // Absolute path of the first existing match; absolute inputs are returned unchanged;
    // empty when nothing matches.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& path) const;  // after lookup
    // Reads a whole file (after lookup). false if missing or unreadable.
    bool readFile(const std::string& path, std::string& out) const;
    std::string readText(const std::string& path) const;

    // --- Writable directory ------------------------------------------------
    // Desktop: $XDG_DATA_HOME/<name> or ~/.local/share/<name>, where the host or the game
    // gives the name (until it does, the engine's own); override with setWritablePath.
    // Created on demand with owner-only permissions; ends with "/".
    std::string getWritablePath();
    void setWritablePath(const std::string& dir);
    // A new name moves the default directory, not one set with setWritablePath. An empty
    // name is ignored.
    void setDataDirName(const std::string& name);
    const std::string& getDataDirName() const { return dataDirName_; }

    // --- Packaged builds ---------------------------------------------------
    void setPackagePath(const std::string& zip) { package_ = zip; }
    const std::string& getPackagePath() const { return package_; }

    // --- Plain file facts (no lookup) ---------------------------------------
    static bool exists(const std::string& absPath);
    static bool readable(const std::string& absPath);
    static std::int64_t fileSize(const std::string& absPath);  // -1 when missing
    static std::int64_t modificationTime(const std::string& absPath);  // seconds since epoch, -1 when missing

    // Reset to defaults (tests).
    void reset();

private:
    // The writable directory's name until the host or the game names its own.
    static constexpr const char* kDefaultDataDirName = "kite";

    std::string root_, writable_, package_;
    std::string dataDirName_ = kDefaultDataDirName;
    bool writableSet_ = false;  // writable_ came from setWritablePath, not the default
    std::vector<std::string> searchPaths_;
};

// Replaces path atomically: writes a temporary file next to it, fsyncs it, renames it over
// the old one and fsyncs the directory. The file is created owner-read/write only.
// A crash at any moment leaves either the old or the new contents.
bool atomicWriteFile(const std::string& path, const std::string& data);

// Whether a zip archive holds an entry of exactly this name (case-sensitive).
bool zipHasEntry(const std::string& archive, const std::string& entry);
// Reads a zip entry; false when the archive or entry is missing.
bool zipReadEntry(const std::string& archive, const std::string& entry, std::string& out);

}  // namespace kite
