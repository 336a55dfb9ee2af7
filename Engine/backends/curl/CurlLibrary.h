#pragma once
// libcurl's functions as the HTTP backend calls them, bound at run time
// (backends/dl/SharedLibrary.h): libcurl and the two dozen libraries it brings (TLS, HTTP/2,
// IDN, Kerberos, LDAP, SSH, ...) load on the HTTP worker when the first transfer starts,
// not before the game's first frame.

#include <curl/curl.h>

#include <string>

namespace kite {

constexpr const char* kCurlLibraryName = "libcurl.so.4";

// clang-format off
#define KITE_CURL_FUNCTIONS(X) \
    X(global_init)             \
    X(multi_init)              \
    X(multi_wakeup)            \
    X(multi_cleanup)           \
    X(multi_add_handle)        \
    X(multi_remove_handle)     \
    X(multi_perform)           \
    X(multi_info_read)         \
    X(multi_poll)              \
    X(easy_init)               \
    X(easy_setopt)             \
    X(easy_getinfo)            \
    X(easy_cleanup)            \
    X(easy_strerror)           \
    X(slist_append)            \
    X(slist_free_all)
// clang-format on

struct CurlLibrary {
#define KITE_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    KITE_CURL_FUNCTIONS(KITE_CURL_MEMBER)
#undef KITE_CURL_MEMBER
};

// The library of that name with every function bound, and its one-time set-up run: loaded
// once per name for the process. Null (and why) when it cannot be.
const CurlLibrary* loadCurlLibrary(const std::string& soname, std::string& why);

}  // namespace kite
