/*
 * Loads a signing secret from a file and, when allowed, creates it on first use. Creation writes
 * random hex text to a temporary file and links it into place; loadSecret then opens the final
 * name again, so the creator and a process that lost the race return the same text. Ownership,
 * mode and size are checked on the open descriptor before a byte is read. Failures leave their
 * reason in error.
 */
#include "Server/auth/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Server/Crypto.h"

namespace qvs {

namespace {

constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::size_t kMinSecretBytes = 16;

bool makeParents(const std::string& path) {
    // The search starts at 1 to pass over a leading slash, and the last component is never made:
    // "/a/b/key" creates "/a", then "/a/b".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        // A write may take only part of the text, so done marks where the next one resumes.
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a fresh secret under a temporary name and links it to path, so the file appears
// whole or not at all; a secret another process linked first wins.
bool createSecret(const std::string& path, std::size_t bytes, std::string& error) {
    if (!makeParents(path)) {
        error = "cannot create the directory of " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string raw(bytes, '\0');
    if (!randomBytes(raw.data(), raw.size())) {
        error = "no random bytes for a new secret";
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : raw) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    text += '\n';
    std::string tmp = path + ".new" + std::to_string(getpid()) + "-" + newApiKey().substr(0, 8);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
    close(fd);
    // link, unlike rename, does not replace an existing name. EEXIST therefore counts as success:
    // another process's secret is already there, and this one is dropped with the temporary file.
    bool linked = ok && (link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(tmp.c_str());
    if (!linked) error = "cannot write " + path + ": " + std::strerror(errno);
    return linked;
}

}  // namespace

std::optional<std::string> loadSecret(const std::string& path, std::size_t createBytes, std::string& error) {
    if (path.empty()) {
        error = "no secret file given";
        return std::nullopt;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && createBytes > 0) {
        if (!createSecret(path, createBytes, error)) return std::nullopt;
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    bool ok = fstat(fd, &st) == 0;
    // Group and other bits must all be clear: 0600 & 077 is 0, while 0640 & 077 leaves 040 and is
    // refused.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
        error = path + " must be a file of this user that nobody else may read or write (chmod 600)";
        ok = false;
    }
    if (ok && st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        error = path + " is too large for a secret";
        ok = false;
    }
    if (ok) {
        char buf[kMaxFileBytes];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            // The total is checked again here because the file can grow after fstat.
            if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
                ok = false;
                error = "cannot read " + path;
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    if (!ok) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::string secret = std::move(text);
    // Counts characters of the text, not decoded bytes: a file made with createBytes 8 holds 16
    // digits and just passes.
    if (secret.size() < kMinSecretBytes) {
        error = path + " holds less than " + std::to_string(kMinSecretBytes) + " bytes of secret";
        return std::nullopt;
    }
    return secret;
}

}  // namespace qvs
