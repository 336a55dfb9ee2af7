/*
 * Gets random bytes from the kernel and writes them, or a SHA-256 digest, as lower-case hex, so a
 * key and its hash share one text form. Failure shows only in the result, false or an empty
 * string, which callers must test before use.
 */
#include "Server/Crypto.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qvs {

namespace {

std::string hex(const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

}  // namespace

bool randomBytes(void* out, std::size_t len) {
    auto* p = static_cast<unsigned char*>(out);
    while (len > 0) {
        // getrandom may give fewer bytes than asked, so the loop moves on by what came and repeats
        // only after a signal (EINTR).
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string newApiKey() {
    unsigned char bytes[16];
    if (!randomBytes(bytes, sizeof bytes)) return "";
    return hex(bytes, sizeof bytes);
}

std::string sha256Hex(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) return "";
    return hex(md, len);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same length from both sides, so the sizes must match first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::uint64_t randomSeed() {
    std::uint64_t v = 0;
    if (randomBytes(&v, sizeof v)) return v;
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace qvs
