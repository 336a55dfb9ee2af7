// The server's reader of the provider's token check answer (any text the provider or a
// man in the middle could send with a 200): it decides, never crashes, and verifies only
// an answer that names this app and this user.

#include <cstdint>
#include <string>

#include "Server/auth/GraphVerifier.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    const std::string_view body = qvfuzz::textOf(data, size);
    const char* app = "424242";
    const char* user = "100012345678901";
    qvs::FacebookVerdict v = qvs::GraphVerifier::readAnswer(body, app, user, 1'800'000'000);
    check(v != qvs::FacebookVerdict::Unavailable, "an answer that came is decided");
    check(v == qvs::GraphVerifier::readAnswer(body, app, user, 1'800'000'000), "the same answer, the same verdict");
    if (v == qvs::FacebookVerdict::Verified) {
        check(body.find(app) != std::string_view::npos && body.find(user) != std::string_view::npos,
              "a verified answer names the app and the user");
        check(qvs::GraphVerifier::readAnswer(body, "999", user, 1'800'000'000) == qvs::FacebookVerdict::Refused,
              "another app's answer is refused");
    }
    return 0;
}
