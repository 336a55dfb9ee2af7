#pragma once
// Helpers shared by every server call: decoding an HTTP answer into a JSON document, a
// safe reader for the members of an answer, and the text helpers of the wire format
// (which live in Protocol/, shared with the server).

#include <rapidjson/document.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/Object.h"

namespace kite {
class HttpResponse;
}  // namespace kite

class QVGameUtility : public kite::Object {
public:
    // Parses the answer's body into `document` (create it empty with a 1024-byte parse
    // stack: rapidjson::Document doc(nullptr, 1024)). The document stays null when there
    // is no response or the body is not a JSON object or array followed by white space
    // only; a failed transfer whose body still parses is accepted, as is any HTTP status.
    // Logs the tag, status, failure and body (with API keys, Facebook ids and picture
    // addresses masked).
    static void getResponseBuffer(kite::Object* sender, kite::HttpResponse* response,
                                  rapidjson::Document& document);

    // The allocating variant: a new document (1024-byte parse stack) holding the parsed
    // body, null-valued when the body does not parse; no document at all when there is
    // no response or the transfer failed.
    static std::unique_ptr<rapidjson::Document> getResponseBufferPointer(kite::Object* sender,
                                                                         kite::HttpResponse* response);
};

// Reads the members of a server answer without trusting its shape. A required read of a
// member that is missing or of another type returns an empty value and marks the reader
// failed; readers taken from it (object, array, at) share that mark, so a handler reads
// everything it needs and then tests ok() once, ending its flow as the request's failure:
//
//   QVJsonReader answer(document);
//   std::string msg = answer.string("msg");
//   QVJsonReader user = answer.object("user");
//   std::string id = user.string("userId");
//   if (!answer.ok()) { ...failure dialog...; return; }
//
// The opt* reads never mark the reader: for members that may be absent or null.
class QVJsonReader {
public:
    // A reader over `value`; a null pointer gives a failed reader.
    explicit QVJsonReader(const rapidjson::Value* value);
    explicit QVJsonReader(const rapidjson::Value& value) : QVJsonReader(&value) {}

    // False once any required read through this reader or one taken from it failed.
    bool ok() const { return !*failed_; }
    explicit operator bool() const { return ok(); }

    bool isObject() const { return value_ && value_->IsObject(); }
    bool isArray() const { return value_ && value_->IsArray(); }
    bool has(const char* name) const { return member(name) != nullptr; }
    // The member exists and is JSON null.
    bool isNull(const char* name) const;
    // The value itself (null when the reader has none).
    const rapidjson::Value* value() const { return value_; }

    // Required reads.
    std::string string(const char* name) const;
    int integer(const char* name) const;  // a JSON integer within int
    QVJsonReader object(const char* name) const;
    QVJsonReader array(const char* name) const;
    // Array elements: size() is 0 unless the value is an array; at() outside it fails.
    std::size_t size() const;
    QVJsonReader at(std::size_t index) const;
    // The value itself as a string (an array element).
    std::string asString() const;

    // Optional reads: nullopt when absent, null or of another type.
    std::optional<std::string> optString(const char* name) const;
    std::optional<int> optInt(const char* name) const;

    // Marks the reader failed (a value present but unusable, e.g. a date that is not a number).
    void fail() const { *failed_ = true; }

private:
    QVJsonReader(const rapidjson::Value* value, std::shared_ptr<bool> failed);
    const rapidjson::Value* member(const char* name) const;
    QVJsonReader child(const rapidjson::Value* v) const { return QVJsonReader(v, failed_); }

    const rapidjson::Value* value_;
    std::shared_ptr<bool> failed_;
};

// Percent-encodes every byte except letters, digits and ~ ! * ( ) ', with lower-case
// hexadecimal digits: "a b_c" -> "a%20b%5fc".
std::string urlencode(const std::string& text);

// Reverses the percent-encoding of the opponent's game configuration: "%26" -> "&",
// "+" -> " "; a "%" without two hexadecimal digits after it is kept as it is.
std::string urlDecode(const std::string& text);

// The text cut to its first n characters plus "..." when it is longer; else unchanged.
std::string strtruncate(const std::string& text, std::size_t n);

// Seconds as the server writes them (decimal digits only, within long long) into out;
// false for anything else.
bool parseSeconds(const std::string& text, long long& out);
