/*
 * Checks a Facebook access token by asking the provider's debug_token address over HTTPS and
 * reading the JSON it returns. verify turns away unusable claims first, then makes one blocking
 * request, with collect gathering the body up to a limit. Trouble in reaching the provider becomes
 * Unavailable, while a 200 answer goes to readAnswer, which decides from its arguments alone. The
 * claimed name is not compared with anything here.
 */
#include "Server/auth/GraphVerifier.h"

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <mutex>

#include "Protocol/Query.h"
#include "Server/Log.h"

namespace qvs {

namespace {

constexpr std::size_t kMaxAnswer = 64 * 1024;
constexpr std::size_t kMaxToken = 4096;

// Returning fewer bytes than were offered makes libcurl end the transfer with an error, so verify
// reports an oversized answer as Unavailable, not Refused. With 60000 bytes held, a block of 16384
// would make 76384, over the 65536 allowed.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    std::size_t n = size * count;
    if (out->size() + n > kMaxAnswer) return 0;  // ends the transfer as a failure
    out->append(data, n);
    return n;
}

// A missing member and one that is not a string both read as empty, so a user_id sent as a number
// does not match. Using the stored length keeps embedded zero bytes in the comparison.
std::string member(const rapidjson::Value& o, const char* name) {
    auto it = o.FindMember(name);
    return it != o.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                       : std::string();
}

// Accepts 1 to 4096 bytes, each from 0x21 to 0x7e, so spaces, control characters and non-ASCII
// bytes are refused before any request is made.
bool plainToken(std::string_view t) {
    if (t.empty() || t.size() > kMaxToken) return false;
    for (unsigned char c : t)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

GraphVerifier::GraphVerifier(std::string base, std::string appId, std::string appSecret, std::string caFile)
    : base_(std::move(base)), appId_(std::move(appId)), appSecret_(std::move(appSecret)), caFile_(std::move(caFile)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    // libcurl's global set-up belongs to the process, not to one verifier, so it runs once however
    // many are built, and before any of them can open a handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FacebookVerdict GraphVerifier::verify(const FacebookClaim& claim, std::int64_t now) {
    if (!plainToken(claim.token) || claim.facebookId.empty()) return FacebookVerdict::Refused;
    // The address holds the app secret: it is never logged, and neither is the token.
    std::string url = base_ + "/debug_token?input_token=" + protocol::urlencode(claim.token) +
                      "&access_token=" + protocol::urlencode(appId_ + "|" + appSecret_);
    CURL* e = curl_easy_init();
    if (!e) return FacebookVerdict::Unavailable;
    std::string body;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // verify runs on worker threads, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    // The address carries the app secret, so a redirect is not followed to another place. A 3xx
    // status then ends as Refused below.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
    // This limit covers the whole request, connecting included, so the two timeouts do not add up.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    CURLcode code = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(e);
    // These cases say nothing about the token: the transfer failed, the provider had an error or
    // it is limiting requests. The player may try again, whereas another status such as 400 counts
    // as a refusal.
    if (code != CURLE_OK || status >= 500 || status == 429) {
        log::warn("facebook_check_unavailable",
                  {{"status", status}, {"error", code != CURLE_OK ? errbuf : "provider error"}});
        return FacebookVerdict::Unavailable;
    }
    if (status != 200) return FacebookVerdict::Refused;
    return readAnswer(body, appId_, claim.facebookId, now);
}

// Anything missing or of the wrong type refuses, except type and expires_at, which are checked
// only when present. Both ids must be non-empty, since member gives an empty string for an absent
// field; verify and makeFacebookVerifier see to that.
FacebookVerdict GraphVerifier::readAnswer(std::string_view body, std::string_view appId, std::string_view facebookId,
                                          std::int64_t now) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());  // any depth, no recursion
    if (doc.HasParseError() || !doc.IsObject()) return FacebookVerdict::Refused;
    auto data = doc.FindMember("data");
    if (data == doc.MemberEnd() || !data->value.IsObject()) return FacebookVerdict::Refused;
    const rapidjson::Value& d = data->value;
    auto valid = d.FindMember("is_valid");
    if (valid == d.MemberEnd() || !valid->value.IsBool() || !valid->value.GetBool()) return FacebookVerdict::Refused;
    if (member(d, "app_id") != appId || member(d, "user_id") != facebookId) return FacebookVerdict::Refused;
    if (d.HasMember("type") && member(d, "type") != "USER") return FacebookVerdict::Refused;
    // 0 is a token that does not expire.
    if (auto exp = d.FindMember("expires_at"); exp != d.MemberEnd()) {
        if (!exp->value.IsInt64()) return FacebookVerdict::Refused;
        // The expiry second itself is already too late: with now at 1000, an expires_at of 1000 is
        // refused and 1001 passes.
        if (exp->value.GetInt64() != 0 && exp->value.GetInt64() <= now) return FacebookVerdict::Refused;
    }
    return FacebookVerdict::Verified;
}

}  // namespace qvs
