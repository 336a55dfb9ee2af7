// Zip entry lookup for packaged builds (the application package is a zip archive).

#include <zip.h>

#include "base/Log.h"
#include "services/FileUtils.h"

namespace kite {

namespace {

// An entry claiming more than this is refused rather than allocated.
constexpr zip_uint64_t kMaxEntryBytes = 256ull * 1024 * 1024;

// Returns nullptr for an empty path or a failed open; otherwise the caller owns the handle and
// must discard it.
zip_t* openArchive(const std::string& archive) {
    if (archive.empty()) return nullptr;
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        log("zip: cannot open %s: %s", archive.c_str(), zip_error_strerror(&ze));
        zip_error_fini(&ze);
    }
    return z;
}

}  // namespace

bool zipHasEntry(const std::string& archive, const std::string& entry) {
    if (entry.empty()) return false;
    zip_t* z = openArchive(archive);
    if (!z) return false;
    // The raw flag compares the name with the bytes stored in the archive, without converting
    // encodings. A negative index means no such entry.
    bool found = zip_name_locate(z, entry.c_str(), ZIP_FL_ENC_RAW) >= 0;
    // The archive is only read, so it is closed by discarding, which writes nothing back.
    zip_discard(z);
    return found;
}

// Returns true only when the entry was read to its end, so an empty entry gives true with an empty
// out.
bool zipReadEntry(const std::string& archive, const std::string& entry, std::string& out) {
    out.clear();
    if (entry.empty()) return false;
    zip_t* z = openArchive(archive);
    if (!z) return false;
    bool ok = false;
    zip_int64_t index = zip_name_locate(z, entry.c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index >= 0 && zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) == 0) {
        // The stated size is used only when libzip marks it valid; the loop below enforces the
        // limit on the bytes really read.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxEntryBytes) {
            log("zip: %s in %s is too large", entry.c_str(), archive.c_str());
        } else if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0)) {
            if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(st.size));
            char buf[65536];
            ok = true;
            for (;;) {
                zip_int64_t n = zip_fread(f, buf, sizeof buf);
                if (n < 0) {
                    log("zip: reading %s from %s failed: %s", entry.c_str(), archive.c_str(), zip_file_strerror(f));
                    ok = false;
                    break;
                }
                if (n == 0) break;
                // Tested before appending, so out never grows past the limit; exactly 256 MiB
                // still passes.
                if (out.size() + static_cast<std::size_t>(n) > kMaxEntryBytes) {
                    log("zip: %s in %s is too large", entry.c_str(), archive.c_str());
                    ok = false;
                    break;
                }
                out.append(buf, static_cast<std::size_t>(n));
            }
            zip_fclose(f);
        } else {
            log("zip: cannot open %s in %s: %s", entry.c_str(), archive.c_str(), zip_strerror(z));
        }
    }
    // A failure midway leaves earlier chunks in out, so they are dropped here.
    if (!ok) out.clear();
    zip_discard(z);
    return ok;
}

}  // namespace kite
