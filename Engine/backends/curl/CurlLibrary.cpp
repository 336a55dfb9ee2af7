#include "backends/curl/CurlLibrary.h"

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
