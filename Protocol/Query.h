#pragma once
// Building requests from the endpoint rows, and the text encodings both sides share:
// urlencode (client values), urlDecode (the opponent's game configuration), the strict
// decoder the server parses queries and bodies with, and strtruncate.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol/Endpoints.h"

namespace protocol {

// ---- Building --------------------------------------------------------------------

// One request as the client sends it. `address` follows the API base (server address +
// kApiPath): "getgames?APIKey=K&challengeId=" for a GET, "submitchallenge" or
// "getfacebookusers?APIKey=K" for a POST, whose pairs are in `body`.
struct Request {
    Method method = Method::Get;
    std::string address;
    std::string body;
    std::string tag;
    bool hasTag = false;  // false: the request carries no tag at all
};

// The query string of `values`, one per parameter of `e`, in order: pairs joined by "&",
// marked values urlencoded, empty values sent as "name=". Optional parameters at the end
// without a value are left out. nullopt for fewer values than required parameters or more
// than parameters.
std::optional<std::string> buildQuery(const Endpoint& e, std::span<const std::string_view> values);

// The whole request. `requestNumber` is the tag of TagKind::RequestNumber rows.
std::optional<Request> buildRequest(const Endpoint& e, std::span<const std::string_view> values,
                                    int requestNumber = 0);
std::optional<Request> buildRequest(const Endpoint& e, std::initializer_list<std::string_view> values,
                                    int requestNumber = 0);
inline std::optional<Request> buildRequest(EndpointId id, std::initializer_list<std::string_view> values,
                                           int requestNumber = 0) {
    return buildRequest(endpoint(id), values, requestNumber);
}

// ---- Parsing (server side) -------------------------------------------------------

struct Pair {
    std::string name;
    std::string value;
};

enum class ParseError {
    None,
    BadEscape,     // "%" not followed by two hexadecimal digits
    EmptyName,     // a pair "=value"
    MissingEquals, // a pair without "="
};

// The pairs of a query string or form body, percent-decoded, in order; duplicates kept.
// Empty segments (a leading "&", as in the getfacebookusers body, or "&&") are skipped.
// On the first broken pair `error` says why and `errorOffset` where; `pairs` then holds
// the pairs before it.
struct ParsedQuery {
    std::vector<Pair> pairs;
    ParseError error = ParseError::None;
    std::size_t errorOffset = 0;

    bool ok() const { return error == ParseError::None; }
    // The value of the first pair named `name`, or null.
    const std::string* find(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    // The names in order (for matchEndpoint).
    std::vector<std::string_view> names() const;
};

ParsedQuery parseQuery(std::string_view text);

// Readable name of a parse error ("bad percent escape", ...).
std::string_view describe(ParseError error);

// ---- Encodings ---------------------------------------------------------------------

// Every byte except 0-9 A-Z a-z and ~ ! * ( ) ' becomes "%" and two lower-case hex
// digits: "a b_c" -> "a%20b%5fc"; a multi-byte UTF-8 character gives one group per byte.
std::string urlencode(std::string_view text);

// "%" and two hex digits (either case) become their byte, "+" a space; every other byte,
// a "%" without two hex digits after it included, is copied.
std::string urlDecode(std::string_view text);

// As urlDecode, but a "%" without two hex digits is an error: nullopt, and `badOffset`
// (when given) receives its position.
std::optional<std::string> urlDecodeStrict(std::string_view text, std::size_t* badOffset = nullptr);

// `text` cut to its first n characters followed by "..." when it has more than n;
// otherwise unchanged. Characters are UTF-8 code points (a stray byte counts as one), so
// a cut never splits a character.
std::string strtruncate(std::string_view text, std::size_t n);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool isValidUtf8(std::string_view text);
// The length of the well-formed UTF-8 sequence at text[i] (i < text.size()), else 0: the
// one decoder of the wire side (the query parser and the server's text checks).
std::size_t utf8Sequence(std::string_view text, std::size_t i);

}  // namespace protocol
