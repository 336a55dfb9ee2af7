/*
 * Turns an endpoint row and its values into a request, and turns query text back into pairs.
 * Building checks the number of values, then joins name and value in row order, encoding just the
 * marked values; the key place and method decide what goes into the address and what into the
 * body. Parsing splits on the separators first and decodes afterwards, stopping at the first
 * broken pair. Both directions rest on one byte encoder and one decoder, which the public encoding
 * functions share. The UTF-8 functions work on one sequence scanner.
 */
#include "Protocol/Query.h"

namespace protocol {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// "-", "_" and "." are not in the set, so they are sent as %2d, %5f and %2e; a space becomes %20.
bool plainByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~' || c == '!' ||
           c == '*' || c == '(' || c == ')' || c == '\'';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendEncoded(std::string& out, std::string_view text) {
    // The unsigned type matters: with a signed char, a byte from 0x80 up would be negative and the
    // shift below would index before kHex. Byte 0xe9 gives "%e9".
    for (unsigned char c : text) {
        if (plainByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
}

void appendPair(std::string& out, const Param& p, std::string_view value) {
    // The name is written unencoded, which works because the names in the endpoint table are plain
    // letters.
    out += p.name;
    out += '=';
    if (p.encoded)
        appendEncoded(out, value);
    else
        out += value;
}

// Decodes text into out. strict: a "%" without two hex digits fails at its offset;
// otherwise it is copied.
bool decodeInto(std::string& out, std::string_view text, bool strict, std::size_t* badOffset) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text, so "%4" at the very end is a bad escape. The
            // second digit is read only when the first was valid.
            const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
            if (lo >= 0) {
                // For "%41", hi is 4 and lo is 1, giving 0x41, "A". Skipping two here plus the
                // loop's own step passes the whole escape.
                out += static_cast<char>((hi << 4) | lo);
                i += 2;
                continue;
            }
            // On failure out keeps what was decoded so far; the strict callers discard it.
            if (strict) {
                if (badOffset) *badOffset = i;
                return false;
            }
            out += c;
        } else if (c == '+') {
            // A real plus sign survives the round trip only in encoded values, where it travels as
            // %2b.
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}


}  // namespace

std::size_t utf8Sequence(std::string_view text, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t len;
    // Narrowing the second byte rejects bad sequences without computing the code point: e0 80 80
    // fails because 80 is below a0, and ed a0 80 (U+D800) because a0 is above 9f.
    unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0) lo = 0xa0;        // overlong
        else if (c == 0xed) hi = 0x9f;   // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0) lo = 0x90;        // overlong
        else if (c == 0xf4) hi = 0x8f;   // above U+10FFFF
    } else {
        return 0;
    }
    // Subtracting from the size cannot overflow, given i < text.size(). A sequence cut off by the
    // end of the text counts as malformed.
    if (text.size() - i < len) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xbf) return 0;
    return len;
}

// ---- Building --------------------------------------------------------------------

std::optional<std::string> buildQuery(const Endpoint& e, std::span<const std::string_view> values) {
    if (values.size() < e.requiredCount() || values.size() > e.params.size()) return std::nullopt;
    std::string out;
    std::size_t size = 0;
    // An upper bound: 2 covers "=" and "&", and an encoded byte takes at most three. For
    // challengeId with "42" it reserves 11 + 2 + 6 = 19.
    for (std::size_t i = 0; i < values.size(); ++i) size += e.params[i].name.size() + 2 + values[i].size() * 3;
    out.reserve(size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += '&';
        appendPair(out, e.params[i], values[i]);
    }
    return out;
}

std::optional<Request> buildRequest(const Endpoint& e, std::span<const std::string_view> values, int requestNumber) {
    // The same test as in buildQuery, so the dereference of its result further down always finds a
    // value.
    if (values.size() < e.requiredCount() || values.size() > e.params.size()) return std::nullopt;
    Request r;
    r.method = e.method;
    switch (e.tagKind) {
        case TagKind::Text:
            r.tag = e.tag;
            r.hasTag = true;
            break;
        case TagKind::RequestNumber:
            r.tag = std::to_string(requestNumber);
            r.hasTag = true;
            break;
        case TagKind::None:
            break;
    }
    if (e.key == KeyPlace::Address) {
        // The key pair stays in the address; every other pair, each with its "&", is the body.
        const std::size_t key = e.indexOf("APIKey");
        // The 8 is the length of "?APIKey=".
        r.address.reserve(e.name.size() + 8 + (key != Endpoint::npos ? values[key].size() * 3 : 0));
        r.address += e.name;
        r.address += '?';
        if (key != Endpoint::npos) appendPair(r.address, e.params[key], values[key]);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i == key) continue;
            // The body therefore starts with "&", as in "&facebookId=7", and parseQuery skips the
            // empty segment this makes.
            r.body += '&';
            appendPair(r.body, e.params[i], values[i]);
        }
        return r;
    }
    std::string query = *buildQuery(e, values);
    if (e.method == Method::Post) {
        r.address = e.name;
        r.body = std::move(query);
    } else {
        r.address.reserve(e.name.size() + 1 + query.size());
        r.address += e.name;
        r.address += '?';
        r.address += query;
    }
    return r;
}

std::optional<Request> buildRequest(const Endpoint& e, std::initializer_list<std::string_view> values,
                                    int requestNumber) {
    // Naming the span type selects the other overload instead of calling this one again. The list
    // need only live through the call, as the request holds copies.
    return buildRequest(e, std::span<const std::string_view>(values.begin(), values.size()), requestNumber);
}

// ---- Parsing ---------------------------------------------------------------------

const std::string* ParsedQuery::find(std::string_view name) const {
    // The pointer refers into pairs, so it is good only while this object lives and pairs is
    // unchanged.
    for (const Pair& p : pairs)
        if (p.name == name) return &p.value;
    return nullptr;
}

// Shows up duplicates, which find hides by stopping at the first match.
std::size_t ParsedQuery::count(std::string_view name) const {
    std::size_t n = 0;
    for (const Pair& p : pairs) n += p.name == name;
    return n;
}

std::vector<std::string_view> ParsedQuery::names() const {
    std::vector<std::string_view> out;
    out.reserve(pairs.size());
    // The views refer to the names stored in pairs and must not outlive them.
    for (const Pair& p : pairs) out.emplace_back(p.name);
    return out;
}

ParsedQuery parseQuery(std::string_view text) {
    ParsedQuery q;
    std::size_t start = 0;
    // The loop also runs with start at the end of the text; that last segment is empty and
    // skipped. Empty text thus gives no pairs and no error.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view segment = text.substr(start, end - start);
        if (!segment.empty()) {
            // Only the first "=" separates, so "a=b=c" is the name "a" with the value "b=c". Since
            // decoding comes later, %26 and %3d inside a value never split it.
            const std::size_t eq = segment.find('=');
            if (eq == std::string_view::npos) {
                q.error = ParseError::MissingEquals;
                q.errorOffset = start;
                return q;
            }
            if (eq == 0) {
                q.error = ParseError::EmptyName;
                q.errorOffset = start;
                return q;
            }
            Pair p;
            std::size_t bad = 0;
            if (!decodeInto(p.name, segment.substr(0, eq), true, &bad)) {
                q.error = ParseError::BadEscape;
                q.errorOffset = start + bad;
                return q;
            }
            if (!decodeInto(p.value, segment.substr(eq + 1), true, &bad)) {
                q.error = ParseError::BadEscape;
                // bad counts from the start of the value, so it is shifted to an offset in the
                // whole text: "a=1&b=%zz" gives 4 + 1 + 1 + 0 = 6.
                q.errorOffset = start + eq + 1 + bad;
                return q;
            }
            q.pairs.push_back(std::move(p));
        }
        start = end + 1;
    }
    return q;
}

std::string_view describe(ParseError error) {
    switch (error) {
        case ParseError::None: return "no error";
        case ParseError::BadEscape: return "bad percent escape";
        case ParseError::EmptyName: return "empty parameter name";
        case ParseError::MissingEquals: return "parameter without '='";
    }
    // Reached only by a value outside the enumerators.
    return "unknown error";
}

// ---- Encodings ---------------------------------------------------------------------

std::string urlencode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    appendEncoded(out, text);
    return out;
}

std::string urlDecode(std::string_view text) {
    std::string out;
    // Without strict the decoder cannot fail, so its result is ignored and the null offset is
    // never written: "100%" stays "100%".
    decodeInto(out, text, false, nullptr);
    return out;
}

std::optional<std::string> urlDecodeStrict(std::string_view text, std::size_t* badOffset) {
    std::string out;
    if (!decodeInto(out, text, true, badOffset)) return std::nullopt;
    return out;
}

std::string strtruncate(std::string_view text, std::size_t n) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < n) {
        std::size_t len = utf8Sequence(text, i);
        i += len ? len : 1;
        ++chars;
    }
    // Exactly n characters also end here, unchanged. With n = 0, any text that is not empty
    // becomes "...".
    if (i >= text.size()) return std::string(text);
    std::string out(text.substr(0, i));
    out += "...";
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = utf8Sequence(text, i);
        if (!len) return false;
        i += len;
    }
    return true;
}

}  // namespace protocol
