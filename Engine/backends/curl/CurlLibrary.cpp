#include "backends/curl/CurlLibrary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "backends/dl/SharedLibrary.h"

namespace kite {

namespace {

struct Loaded {
    SharedLibrary library;
    CurlLibrary functions;
    bool ok = false;
    std::string why;
};

// The TLS library libcurl brings registers an exit handler that tears it down when it is
// first set up. That set-up runs here, on the HTTP worker; a program that exits meanwhile
// runs that handler (the newest) before the one that joins the worker, and the worker's
// set-up crashes in a torn-down library. Set up first without the handler: its memory goes
// with the process. A library that was set up before (on the main thread) keeps its
// handler, which then runs after the worker is joined. Nothing is done when libcurl's TLS
// is not this library.
void keepTlsOutOfExit(const SharedLibrary& curl) {
    using InitCrypto = int(std::uint64_t opts, const void* settings);
    constexpr std::uint64_t kNoAtExit = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT
    std::string why;
    InitCrypto* init = nullptr;
    if (curl.bind(init, "OPENSSL_init_crypto", why)) init(kNoAtExit, nullptr);
}

}  // namespace

const CurlLibrary* loadCurlLibrary(const std::string& soname, std::string& why) {
    static std::mutex m;
    // Never destroyed: transports are abandoned by exit handlers that may run after static
    // objects are gone.
    static auto* loaded = new std::map<std::string, std::unique_ptr<Loaded>>();
    std::lock_guard<std::mutex> lock(m);
    std::unique_ptr<Loaded>& l = (*loaded)[soname];
    if (!l) {
        l = std::make_unique<Loaded>();
        l->ok = l->library.open(soname.c_str(), l->why);
#define KITE_CURL_BIND(name) l->ok = l->ok && l->library.bind(l->functions.name, "curl_" #name, l->why);
        KITE_CURL_FUNCTIONS(KITE_CURL_BIND)
#undef KITE_CURL_BIND
        if (l->ok) keepTlsOutOfExit(l->library);
        // Not thread-safe, hence here, under the lock; it sets up the TLS library too.
        if (l->ok && l->functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            l->ok = false;
            l->why = "libcurl's set-up failed";
        }
    }
    if (!l->ok) {
        why = l->why;
        return nullptr;
    }
    return &l->functions;
}

}  // namespace kite
