#pragma once
// Helpers shared by every server call: decoding an HTTP answer into a JSON document, and
// the percent-encoding of query values.

#include <rapidjson/document.h>

#include <string>

#include "base/Object.h"

namespace kite {
class HttpResponse;
}  // namespace kite

class QVGameUtility : public kite::Object {
public:
    // Parses the answer's body into `document` (create it empty, e.g.
    // rapidjson::Document doc(nullptr, 1024)). The document stays null when there is no
    // response or the body is not a JSON object or array; a failed transfer whose body
    // still parses is accepted, as is any HTTP status. Logs the tag, status and body (with
    // API keys masked).
    static void getResponseBuffer(kite::Object* sender, kite::HttpResponse* response,
                                  rapidjson::Document& document);
};

// Percent-encodes every byte except letters, digits and ~ ! * ( ) ', with lower-case
// hexadecimal digits: "a b_c" -> "a%20b%5fc".
std::string urlencode(const std::string& text);
