#include "Classes/QVGameUtility.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "Classes/QVLog.h"
#include "services/HttpClient.h"

namespace {

// Longest body text written to the log; the rest is summarised by its length.
constexpr std::size_t kMaxLoggedBody = 2048;

bool sameIgnoringCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The body as it may be logged: the value of every "APIKey" member is replaced by "***",
// so a sign-in answer never puts the player's key into a device log.
std::string maskedBody(const char* body, std::size_t size) {
    static constexpr char kKey[] = "\"apikey\"";
    static constexpr std::size_t kKeyLen = sizeof kKey - 1;
    std::string out;
    out.reserve(size < kMaxLoggedBody ? size : kMaxLoggedBody);
    std::size_t i = 0;
    while (i < size && out.size() < kMaxLoggedBody) {
        if (size - i >= kKeyLen && sameIgnoringCase(body + i, kKey, kKeyLen)) {
            out.append(body + i, kKeyLen);
            i += kKeyLen;
            std::size_t j = i;
            while (j < size && (body[j] == ' ' || body[j] == '\t' || body[j] == '\r' || body[j] == '\n')) ++j;
            if (j < size && body[j] == ':') {
                ++j;
                while (j < size && (body[j] == ' ' || body[j] == '\t' || body[j] == '\r' || body[j] == '\n')) ++j;
                if (j < size && body[j] == '"') {
                    ++j;
                    while (j < size && body[j] != '"') j += (body[j] == '\\' && j + 1 < size) ? 2 : 1;
                    out += ":\"***\"";
                    i = j < size ? j + 1 : size;
                }
            }
            continue;
        }
        out += body[i++];
    }
    if (i < size) out += "... (" + std::to_string(size) + " bytes)";
    return out;
}

}  // namespace

void QVGameUtility::getResponseBuffer(kite::Object* sender, kite::HttpResponse* response,
                                      rapidjson::Document& document) {
    document.SetNull();
    if (!response) return;
    const std::string tag = response->getHttpRequest() ? response->getHttpRequest()->getTag() : std::string();
    if (!tag.empty()) QVLOG("%s completed", tag.c_str());
    QVLOG("HTTP Status Code: %ld, tag = %s", response->getResponseCode(), tag.c_str());
    if (!response->isSucceed()) {
        QVLOG("response failed");
        QVLOG("error buffer: %s", response->getErrorBuffer().c_str());
    }

    // A zero-terminated copy of the body. JSON text never holds a raw zero byte, and the
    // parser would take one for the end of the text, so a body with one is not JSON.
    const std::vector<char>* data = response->getResponseData();
    std::vector<char> buffer(data ? data->size() + 1 : 1, '\0');
    if (data && !data->empty()) std::memcpy(buffer.data(), data->data(), data->size());
    const std::size_t size = buffer.size() - 1;
    QVLOG("Http Test, dump data:%s ", maskedBody(buffer.data(), size).c_str());

    if (std::memchr(buffer.data(), '\0', size)) return;
    document.Parse(buffer.data(), size);
    if (document.HasParseError() || !(document.IsObject() || document.IsArray())) document.SetNull();
}

std::string urlencode(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~' ||
                     c == '!' || c == '*' || c == '(' || c == ')' || c == '\'';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}
