/*
 * Turns resource names into absolute paths, reads whole files, and works out and creates the
 * directory for saved data. One shared object holds the settings: a lookup tries each search
 * directory in order and then the resource root, and both read methods go through that lookup,
 * while the static checks take a path as it stands. The writable path is computed on first use and
 * then cached, so later changes to the environment have no effect until the cache is cleared.
 * Nothing here takes a lock.
 */
#include "services/FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace kite {

namespace {

// Whole-file reads refuse anything larger: a resource or save file this big is damage.
constexpr std::int64_t kMaxReadBytes = 512ll * 1024 * 1024;

bool isAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

// "/a" and "/a/" joined with "b" both give "/a/b". An empty dir returns the name alone, which may
// be relative.
std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string currentDir() {
    char buf[4096];
    // getcwd fails when the directory is gone or its path outgrows the buffer; "/" keeps the
    // result absolute even then.
    if (getcwd(buf, sizeof buf)) return buf;
    return "/";
}

std::string homeDir() {
    if (const char* h = std::getenv("HOME"); h && isAbsolute(h)) return h;
    // Asked only when HOME is unset or relative. If this gives no absolute path either, the empty
    // result makes getWritablePath fall back to the current directory.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && isAbsolute(pw->pw_dir)) return pw->pw_dir;
    return {};
}

// mkdir -p; every directory it creates is owner-only.
bool makeDirs(const std::string& dir) {
    struct stat st{};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Starting one short of the last character skips a trailing slash: for "/a/b/" the slash at
    // index 2 is found, so the parent is "/a". A slash at index 0 ends the recursion.
    std::string::size_type slash = dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    // EEXIST counts as success because another process may create the directory between the stat
    // above and this call.
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    return false;
}

}  // namespace

FileUtils* FileUtils::get() {
    static FileUtils instance;
    return &instance;
}

// --- Resources ---------------------------------------------------------------

void FileUtils::setResourceRoot(const std::string& dir) { root_ = dir; }

void FileUtils::addSearchPathFront(const std::string& dir) {
    // Removing an equal entry first moves a repeated directory to the front instead of listing it
    // twice. The comparison is by text, so "hd" and "hd/" are different entries.
    for (auto it = searchPaths_.begin(); it != searchPaths_.end(); ++it) {
        if (*it == dir) {
            searchPaths_.erase(it);
            break;
        }
    }
    searchPaths_.insert(searchPaths_.begin(), dir);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& dirs) { searchPaths_ = dirs; }

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    if (isAbsolute(name)) return name;
    // With root "/game" and search path "hd", "a.png" is tried as "/game/hd/a.png" and then
    // "/game/a.png". An unset or relative root follows the current directory at each call.
    std::string root = root_.empty() ? currentDir() : (isAbsolute(root_) ? root_ : joinPath(currentDir(), root_));
    for (const auto& dir : searchPaths_) {
        std::string base = isAbsolute(dir) ? dir : joinPath(root, dir);
        std::string candidate = joinPath(base, name);
        if (exists(candidate)) return candidate;
    }
    std::string candidate = joinPath(root, name);
    if (exists(candidate)) return candidate;
    return {};
}

bool FileUtils::isFileExist(const std::string& path) const {
    std::string full = fullPathForFilename(path);
    // The second check matters for absolute names, which the lookup returns without testing them.
    return !full.empty() && exists(full);
}

bool FileUtils::readFile(const std::string& path, std::string& out) const {
    out.clear();
    std::string full = fullPathForFilename(path);
    if (full.empty()) return false;
    int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    // Checking the open descriptor rather than the path ensures that the facts describe the very
    // file being read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxReadBytes) {
        if (st.st_size > kMaxReadBytes) log("files: %s is too large to read", full.c_str());
        close(fd);
        return false;
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            log("files: reading %s failed: %s", full.c_str(), std::strerror(errno));
            close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        // The file may grow after the size check, so the limit is applied again to the bytes
        // actually read.
        if (static_cast<std::int64_t>(out.size()) + n > kMaxReadBytes) {
            log("files: %s is too large to read", full.c_str());
            close(fd);
            out.clear();
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

std::string FileUtils::readText(const std::string& path) const {
    std::string s;
    // The result is dropped, so a missing file and an empty one both give an empty string.
    readFile(path, s);
    return s;
}

// --- Writable directory ----------------------------------------------------------

std::string FileUtils::getWritablePath() {
    if (writable_.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        // XDG says relative values are to be ignored.
        if (xdg && isAbsolute(xdg)) {
            writable_ = joinPath(xdg, dataDirName_);
        } else {
            std::string home = homeDir();
            if (home.empty()) {
                log("files: no home directory; writing to the current directory");
                home = currentDir();
            }
            writable_ = joinPath(home, ".local/share/" + dataDirName_);
        }
        // The closing slash lets callers append a file name directly, as KeyValueStore does.
        if (writable_.back() != '/') writable_ += '/';
    }
    // Checked on every call so a directory removed underneath us comes back.
    if (!makeDirs(writable_)) log("files: cannot create %s: %s", writable_.c_str(), std::strerror(errno));
    return writable_;
}

void FileUtils::setWritablePath(const std::string& dir) {
    writable_ = dir;
    if (!writable_.empty() && writable_.back() != '/') writable_ += '/';
    // An empty dir cancels the override, and the default is computed on next use.
    writableSet_ = !writable_.empty();
}

void FileUtils::setDataDirName(const std::string& name) {
    if (name.empty() || name == dataDirName_) return;
    dataDirName_ = name;
    if (!writableSet_) writable_.clear();  // computed again from the new name on next use
}

// --- Plain file facts ------------------------------------------------------------

bool FileUtils::exists(const std::string& absPath) {
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
    return !absPath.empty() && stat(absPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtils::readable(const std::string& absPath) { return exists(absPath) && access(absPath.c_str(), R_OK) == 0; }

std::int64_t FileUtils::fileSize(const std::string& absPath) {
    struct stat st{};
    if (absPath.empty() || stat(absPath.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileUtils::modificationTime(const std::string& absPath) {
    struct stat st{};
    if (absPath.empty() || stat(absPath.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_mtime);
}

// Only the object's state is cleared; files and directories on disk stay.
void FileUtils::reset() {
    root_.clear();
    writable_.clear();
    writableSet_ = false;
    dataDirName_ = kDefaultDataDirName;
    package_.clear();
    searchPaths_.clear();
}

}  // namespace kite
