#include "Classes/QVGameUtility.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

#include "Classes/QVLog.h"
#include "Protocol/Query.h"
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

// Members whose values stay out of the log: the player's key, and the Facebook ids and the
// picture addresses that carry them.
constexpr const char* kMaskedMembers[] = {"\"apikey\"", "\"facebookid\"", "\"facebookids\"",
                                          "\"facebookthumbnail\"", "\"thumbnail\""};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the string starting at the quote at i (one past its closing quote, or size).
std::size_t skipString(const char* body, std::size_t size, std::size_t i) {
    std::size_t j = i + 1;
    while (j < size && body[j] != '"') j += (body[j] == '\\' && j + 1 < size) ? 2 : 1;
    return j < size ? j + 1 : size;
}

// The end of the value starting at i: a string, an array or object (to its matching
// bracket, strings inside skipped), or a bare token up to the next , } or ].
std::size_t skipValue(const char* body, std::size_t size, std::size_t i) {
    if (i >= size) return size;
    if (body[i] == '"') return skipString(body, size, i);
    if (body[i] == '[' || body[i] == '{') {
        int depth = 0;
        while (i < size) {
            if (body[i] == '"') {
                i = skipString(body, size, i);
                continue;
            }
            if (body[i] == '[' || body[i] == '{') ++depth;
            if ((body[i] == ']' || body[i] == '}') && --depth == 0) return i + 1;
            ++i;
        }
        return size;
    }
    while (i < size && body[i] != ',' && body[i] != '}' && body[i] != ']' && !isSpace(body[i])) ++i;
    return i;
}

// The body as it may be logged: the value of every member named in kMaskedMembers
// (whatever its case) is replaced by "***", so no answer puts the player's key or
// Facebook id into a device log.
std::string maskedBody(const char* body, std::size_t size) {
    std::string out;
    out.reserve(size < kMaxLoggedBody ? size : kMaxLoggedBody);
    std::size_t i = 0;
    while (i < size && out.size() < kMaxLoggedBody) {
        std::size_t keyLen = 0;
        for (const char* key : kMaskedMembers) {
            const std::size_t n = std::strlen(key);
            if (size - i >= n && sameIgnoringCase(body + i, key, n)) keyLen = n;
        }
        if (keyLen > 0) {
            out.append(body + i, keyLen);
            i += keyLen;
            std::size_t j = i;
            while (j < size && isSpace(body[j])) ++j;
            if (j < size && body[j] == ':') {
                ++j;
                while (j < size && isSpace(body[j])) ++j;
                out += ":\"***\"";
                i = skipValue(body, size, j);
            }
            continue;
        }
        out += body[i++];
    }
    if (i < size) out += "... (" + std::to_string(size) + " bytes)";
    return out;
}

}  // namespace

namespace {

// Steps shared by both decoders: logs the tag and status, and reports whether the
// transfer succeeded (logging its failure).
bool logResponse(kite::HttpResponse* response) {
    const std::string tag = response->getHttpRequest() ? response->getHttpRequest()->getTag() : std::string();
    if (!tag.empty()) QVLOG("%s completed", tag.c_str());
    QVLOG("HTTP Status Code: %ld, tag = %s", response->getResponseCode(), tag.c_str());
    if (response->isSucceed()) return true;
    QVLOG("response failed");
    QVLOG("error buffer: %s", response->getErrorBuffer().c_str());
    return false;
}

// Copies the body into a zero-terminated buffer, logs it and parses it into `document`,
// which ends null unless the body is an object or array followed by white space only.
void parseBody(kite::HttpResponse* response, rapidjson::Document& document) {
    const std::vector<char>* data = response->getResponseData();
    std::vector<char> buffer(data ? data->size() + 1 : 1, '\0');
    if (data && !data->empty()) std::memcpy(buffer.data(), data->data(), data->size());
    const std::size_t size = buffer.size() - 1;
    QVLOG("Http Test, dump data:%s ", maskedBody(buffer.data(), size).c_str());

    // JSON text never holds a raw zero byte, and a parser reading the terminated buffer
    // would take one for the end of the text, so a body with one is not JSON.
    if (std::memchr(buffer.data(), '\0', size)) return;
    // Iterative: an answer nested a hundred thousand deep must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(buffer.data(), size);
    if (document.HasParseError() || !(document.IsObject() || document.IsArray())) document.SetNull();
}

}  // namespace

void QVGameUtility::getResponseBuffer(kite::Object* sender, kite::HttpResponse* response,
                                      rapidjson::Document& document) {
    document.SetNull();
    if (!response) return;
    logResponse(response);
    parseBody(response, document);
}

std::unique_ptr<rapidjson::Document> QVGameUtility::getResponseBufferPointer(kite::Object* sender,
                                                                             kite::HttpResponse* response) {
    if (!response) return nullptr;
    if (!logResponse(response)) return nullptr;
    auto document = std::make_unique<rapidjson::Document>(nullptr, 1024);
    parseBody(response, *document);
    return document;
}

// ---- QVJsonReader ---------------------------------------------------------------------

QVJsonReader::QVJsonReader(const rapidjson::Value* value)
    : value_(value), failed_(std::make_shared<bool>(value == nullptr)) {}

QVJsonReader::QVJsonReader(const rapidjson::Value* value, std::shared_ptr<bool> failed)
    : value_(value), failed_(std::move(failed)) {
    if (!value_) *failed_ = true;
}

const rapidjson::Value* QVJsonReader::member(const char* name) const {
    if (!value_ || !value_->IsObject() || !name) return nullptr;
    auto it = value_->FindMember(name);
    return it == value_->MemberEnd() ? nullptr : &it->value;
}

bool QVJsonReader::isNull(const char* name) const {
    const rapidjson::Value* v = member(name);
    return v && v->IsNull();
}

std::string QVJsonReader::string(const char* name) const {
    if (auto s = optString(name)) return std::move(*s);
    fail();
    return std::string();
}

int QVJsonReader::integer(const char* name) const {
    if (auto i = optInt(name)) return *i;
    fail();
    return 0;
}

QVJsonReader QVJsonReader::object(const char* name) const {
    const rapidjson::Value* v = member(name);
    return child(v && v->IsObject() ? v : nullptr);
}

QVJsonReader QVJsonReader::array(const char* name) const {
    const rapidjson::Value* v = member(name);
    return child(v && v->IsArray() ? v : nullptr);
}

std::size_t QVJsonReader::size() const { return isArray() ? value_->Size() : 0; }

QVJsonReader QVJsonReader::at(std::size_t index) const {
    if (index >= size()) return child(nullptr);
    return child(&(*value_)[static_cast<rapidjson::SizeType>(index)]);
}

std::string QVJsonReader::asString() const {
    if (value_ && value_->IsString()) return std::string(value_->GetString(), value_->GetStringLength());
    fail();
    return std::string();
}

std::optional<std::string> QVJsonReader::optString(const char* name) const {
    const rapidjson::Value* v = member(name);
    if (!v || !v->IsString()) return std::nullopt;
    return std::string(v->GetString(), v->GetStringLength());
}

std::optional<int> QVJsonReader::optInt(const char* name) const {
    const rapidjson::Value* v = member(name);
    if (!v || !v->IsInt()) return std::nullopt;
    return v->GetInt();
}

// ---- Text helpers ---------------------------------------------------------------------

std::string urlencode(const std::string& text) { return protocol::urlencode(text); }

std::string urlDecode(const std::string& text) { return protocol::urlDecode(text); }

std::string strtruncate(const std::string& text, std::size_t n) { return protocol::strtruncate(text, n); }

bool parseSeconds(const std::string& text, long long& out) {
    // from_chars takes a leading "-"; the server never writes one.
    if (text.empty() || text[0] == '-') return false;
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}
