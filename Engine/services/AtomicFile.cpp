// Crash-safe file replacement (see atomicWriteFile in FileUtils.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/Log.h"
#include "services/FileUtils.h"

namespace kite {

namespace {

// Makes names differ between calls within one process, also across threads.
std::atomic<unsigned> g_tempCounter{0};

// write may take fewer bytes than asked, so the loop advances until none are left. Empty data
// succeeds at once and yields an empty file.
bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Creates "<path>.tmp-<pid>-<n>" exclusively; a name left by a crashed run is skipped.
int createTemp(const std::string& path, std::string& tmp) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp-%d-%u-%lx", static_cast<int>(getpid()),
                      g_tempCounter.fetch_add(1, std::memory_order_relaxed),
                      static_cast<unsigned long>(std::time(nullptr)));
        tmp = path + suffix;
        // O_EXCL refuses an existing name. Mode 0600 stays with the file after the rename.
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name clash earns another attempt; other errors go back with errno set.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool atomicWriteFile(const std::string& path, const std::string& data) {
    if (path.empty() || path.back() == '/') {
        log("files: cannot write to \"%s\": not a file name", path.c_str());
        return false;
    }
    std::string::size_type slash = path.find_last_of('/');
    // For "a" this is ".", for "/a" it is "/", and for "x/y/a" it is "x/y".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));

    std::string tmp;
    int fd = createTemp(path, tmp);
    if (fd < 0) {
        log("files: cannot create a temporary file for %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const char* step = nullptr;
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (!writeAll(fd, data.data(), data.size())) step = "write";
    else if (fsync(fd) != 0) step = "fsync";
    // Saved now because close and unlink may overwrite errno.
    int err = errno;
    if (close(fd) != 0 && !step) {
        step = "close";
        err = errno;
    }
    // rename swaps the name in one step, so readers see either the old contents or the new.
    if (!step && rename(tmp.c_str(), path.c_str()) != 0) {
        step = "rename";
        err = errno;
    }
    if (step) {
        unlink(tmp.c_str());
        log("files: saving %s failed (%s: %s)", path.c_str(), step, std::strerror(err));
        return false;
    }
    // The rename is only durable once the directory entry is on disk.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        // The new file is already in place, so a failure here is logged but still counts as
        // success.
        if (fsync(dfd) != 0 && errno != EINVAL && errno != EROFS)
            log("files: syncing the directory of %s failed: %s", path.c_str(), std::strerror(errno));
        close(dfd);
    }
    return true;
}

}  // namespace kite
