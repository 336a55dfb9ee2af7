/*
 * Turns property-list XML into a tree of typed values and reads those values back with
 * conversions. parsePlist() lets pugixml build the node tree, then a Mapper walks it recursively,
 * checks the plist grammar and builds the values from the leaves up. The first error stops the
 * walk and is reported with its line, and the caller's output then stays an empty value. Reading
 * the tree is lenient where parsing is strict: a value of the wrong type gives a fallback or a
 * shared empty object, so callers can look things up without checking each step.
 */
#include "widgets/PropertyList.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace kite {

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

PlistValue PlistValue::boolean(bool b) {
    PlistValue v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

PlistValue PlistValue::integer(long long i) {
    PlistValue v;
    v.type_ = Type::Integer;
    v.int_ = i;
    return v;
}

PlistValue PlistValue::real(double d) {
    PlistValue v;
    v.type_ = Type::Real;
    v.real_ = d;
    return v;
}

PlistValue PlistValue::string(std::string s) {
    PlistValue v;
    v.type_ = Type::String;
    v.str_ = std::move(s);
    return v;
}

PlistValue PlistValue::array(Array a) {
    PlistValue v;
    v.type_ = Type::Array;
    // array_ is filled only together with Type::Array, so code must check type_ before it
    // dereferences the pointer; dict_ follows the same rule.
    v.array_ = std::make_shared<Array>(std::move(a));
    return v;
}

PlistValue PlistValue::dict(Dict d) {
    PlistValue v;
    v.type_ = Type::Dict;
    v.dict_ = std::make_shared<Dict>(std::move(d));
    return v;
}

namespace {

// The four characters XML counts as white space, tested without the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Accepts one number with white space around it, independent of the locale: " +1.5 " gives 1.5,
// while "1.5x" and "1e999" fail. from_chars also takes "inf" and "nan", so a caller that needs a
// finite number must check for itself.
bool parseDouble(const char* b, const char* e, double& out) {
    while (b < e && isSpace(*b)) ++b;
    while (e > b && isSpace(e[-1])) --e;
    // from_chars refuses a leading plus, so it is stepped over here.
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// Decimal digits only: "12.5" stops at the point and fails, and so does a value beyond long long.
bool parseInteger(const char* b, const char* e, long long& out) {
    while (b < e && isSpace(*b)) ++b;
    while (e > b && isSpace(e[-1])) --e;
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// A real as an integer (toward zero); the fallback when it has none (NaN, infinities and
// values beyond long long, whose conversion would be undefined).
long long realToInt(double d, long long fallback) {
    // Written as a negation so that NaN, for which both comparisons are false, also takes the
    // fallback. The upper bound is 2^63, one more than the largest long long, and a double holds
    // it exactly.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return fallback;
    return static_cast<long long>(d);
}

}  // namespace

double PlistValue::asDouble(double fallback) const {
    switch (type_) {
        case Type::Real: return real_;
        case Type::Integer: return static_cast<double>(int_);
        case Type::Bool: return bool_ ? 1 : 0;
        case Type::String: {
            double d;
            return parseDouble(str_.data(), str_.data() + str_.size(), d) ? d : fallback;
        }
        default: return fallback;
    }
}

long long PlistValue::asInt(long long fallback) const {
    switch (type_) {
        case Type::Integer: return int_;
        case Type::Real: return realToInt(real_, fallback);
        case Type::Bool: return bool_ ? 1 : 0;
        case Type::String: {
            long long i;
            // The integer reading comes first because a double would lose digits:
            // "9007199254740993" would come back as 9007199254740992. Text such as "2.9" or "1e3"
            // fails here and goes through the double, giving 2 and 1000.
            if (parseInteger(str_.data(), str_.data() + str_.size(), i)) return i;
            double d;
            return parseDouble(str_.data(), str_.data() + str_.size(), d) ? realToInt(d, fallback) : fallback;
        }
        default: return fallback;
    }
}

bool PlistValue::asBool(bool fallback) const {
    switch (type_) {
        case Type::Bool: return bool_;
        case Type::Integer: return int_ != 0;
        case Type::Real: return real_ != 0;
        case Type::String:
            // Matched exactly, case included: "Yes" or "2" gives the fallback.
            if (str_ == "true" || str_ == "YES" || str_ == "1") return true;
            if (str_ == "false" || str_ == "NO" || str_ == "0") return false;
            return fallback;
        default: return fallback;
    }
}

std::string PlistValue::asString() const {
    switch (type_) {
        case Type::String: return str_;
        case Type::Integer: return std::to_string(int_);
        case Type::Real: {
            char buf[32];
            // %g keeps six significant digits, so 0.5 gives "0.5" but 1234567 gives "1.23457e+06";
            // use asDouble() where the exact value matters.
            std::snprintf(buf, sizeof buf, "%g", real_);
            return buf;
        }
        case Type::Bool: return bool_ ? "true" : "false";
        default: return {};
    }
}

const PlistValue::Array& PlistValue::items() const {
    // The result is a reference, so the empty case needs an object that outlives the call.
    static const Array empty;
    return type_ == Type::Array ? *array_ : empty;
}

const PlistValue::Dict& PlistValue::entries() const {
    static const Dict empty;
    return type_ == Type::Dict ? *dict_ : empty;
}

// A missing key and a value that is no dictionary both give the same empty value, so
// root["a"]["b"] needs no check in between. Use has() to tell a missing key from a present one.
// The reference points into this value's dictionary and is valid only as long as that entry is.
const PlistValue& PlistValue::operator[](const std::string& key) const {
    static const PlistValue null;
    if (type_ != Type::Dict) return null;
    auto it = dict_->find(key);
    return it == dict_->end() ? null : it->second;
}

bool PlistValue::has(const std::string& key) const {
    return type_ == Type::Dict && dict_->count(key) > 0;
}

std::size_t PlistValue::size() const {
    if (type_ == Type::Dict) return dict_->size();
    if (type_ == Type::Array) return array_->size();
    return 0;
}

// ---------------------------------------------------------------------------
// Reading: pugixml checks the XML; what is left here is the plist's own grammar.
// ---------------------------------------------------------------------------

namespace {

// Deep enough for any real property list, shallow enough that hostile nesting cannot
// exhaust the stack of the recursive mapping below.
constexpr int kMaxDepth = 128;

// Comments, the declaration and the doctype are not kept in the tree; character
// references and the five predefined entities are decoded; whitespace-only text is kept
// so that <string> </string> reads back as written. As a fragment, text beside the root
// element stays in the tree, so that it can be refused.
constexpr unsigned kParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata | pugi::parse_fragment;

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// "<name>", for messages.
std::string tag(std::string_view name) {
    std::string s;
    s.reserve(name.size() + 2);
    s += '<';
    s += name;
    s += '>';
    return s;
}

bool isBlank(const char* s) {
    for (; *s; ++s)
        if (!isSpace(*s)) return false;
    return true;
}

// Walks one parsed document and remembers the first error. It keeps a reference to the XML text
// for counting lines, so that text must outlive it.
class Mapper {
public:
    explicit Mapper(const std::string& xml) : xml_(xml) {}

    // Finds the single root element and, when it is <plist>, the single value inside. Blank text
    // between elements is let through; other text is refused.
    bool document(const pugi::xml_document& doc, PlistValue& out) {
        pugi::xml_node root;
        for (pugi::xml_node n : doc.children()) {
            if (isText(n)) {
                if (!isBlank(n.value())) return fail(n, "text outside the root element");
            } else if (n.type() == pugi::node_element) {
                // An empty node handle tests as false, so root doubles as the "already seen" flag.
                if (root) return fail(n, "more than one root element");
                root = n;
            }
        }
        if (!root) return fail(doc, "no root element");
        // The <plist> wrapper is optional: a bare <dict> or <integer> as root is mapped directly.
        if (std::string_view(root.name()) != "plist") return value(root, out, 1);

        pugi::xml_node inner;
        for (pugi::xml_node n : root.children()) {
            if (isText(n)) {
                if (!isBlank(n.value())) return fail(n, "text outside a value in <plist>");
            } else if (n.type() == pugi::node_element) {
                if (inner) return fail(n, "<plist> holds more than one value");
                inner = n;
            }
        }
        if (!inner) return fail(root, "<plist> holds no value");
        return value(inner, out, 1);
    }

    // The error with the line of the node (or of the document's offset) it is about.
    std::string error() const { return "line " + std::to_string(lineAt(errorOffset_)) + ": " + error_; }

    // Sets the error outright, for XML errors where there is an offset but no node to point at.
    void failAt(std::ptrdiff_t offset, const std::string& why) {
        error_ = why;
        errorOffset_ = offset;
    }

private:
    // Returns false so that callers can write "return fail(...)". An error already recorded is
    // kept.
    bool fail(const pugi::xml_node& n, const std::string& why) {
        if (error_.empty()) failAt(n.offset_debug(), why);
        return false;
    }

    int lineAt(std::ptrdiff_t offset) const {
        if (offset < 0) offset = 0;
        auto end = xml_.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(xml_.size()));
        return 1 + static_cast<int>(std::count(xml_.begin(), end, '\n'));
    }

    // Text of an element that may hold only text (CDATA sections join the text around
    // them; comments between the pieces are gone already).
    bool text(const pugi::xml_node& e, std::string& out) {
        // dict() passes the same key string for each entry, so old text must go first.
        out.clear();
        for (pugi::xml_node n : e.children()) {
            if (!isText(n)) return fail(n, tag(e.name()) + " holds an element");
            out += n.value();
        }
        return true;
    }

    // Maps one element by its name, calling itself for the children of arrays and dictionaries.
    // out is assigned only once the element is complete, so a failure leaves it as it was.
    bool value(const pugi::xml_node& e, PlistValue& out, int depth) {
        // The outermost value has depth 1 and each container adds one, so 128 nested levels pass
        // and the 129th is refused.
        if (depth > kMaxDepth) return fail(e, "nesting too deep");
        const std::string n = e.name();
        if (n == "true" || n == "false") {
            std::string t;
            if (!text(e, t)) return false;
            if (!isBlank(t.c_str())) return fail(e, tag(n) + " holds text");
            out = PlistValue::boolean(n == "true");
            return true;
        }
        // Dates and data stay as the text in the file; data is not decoded from its base64 form.
        if (n == "string" || n == "date" || n == "data") {
            std::string t;
            if (!text(e, t)) return false;
            out = PlistValue::string(std::move(t));
            return true;
        }
        if (n == "integer" || n == "real") {
            std::string t;
            if (!text(e, t)) return false;
            // Tested before parsing to give a clearer message than "bad integer" with nothing in
            // the quotes.
            if (isBlank(t.c_str())) return fail(e, "empty " + tag(n));
            if (n == "integer") {
                long long i;
                if (!parseInteger(t.data(), t.data() + t.size(), i)) return fail(e, "bad integer '" + t + "'");
                out = PlistValue::integer(i);
            } else {
                double d;
                if (!parseDouble(t.data(), t.data() + t.size(), d)) return fail(e, "bad real '" + t + "'");
                out = PlistValue::real(d);
            }
            return true;
        }
        if (n == "array") {
            PlistValue::Array items;
            for (pugi::xml_node c : e.children()) {
                if (isText(c)) {
                    if (!isBlank(c.value())) return fail(c, "text outside a value in <array>");
                    continue;
                }
                PlistValue v;
                // Recursion comes before the push, so the first bad element ends the whole array.
                if (!value(c, v, depth + 1)) return false;
                items.push_back(std::move(v));
            }
            out = PlistValue::array(std::move(items));
            return true;
        }
        if (n == "dict") return dict(e, out, depth);
        // A <key> outside a dictionary, for instance directly in an <array>, ends here too.
        return fail(e, "unknown element " + tag(n));
    }

    // <key> and value elements alternate; the last of duplicate keys wins.
    bool dict(const pugi::xml_node& e, PlistValue& out, int depth) {
        PlistValue::Dict entries;
        // Non-empty between a key and its value. It tells which of the two must come next and
        // gives the error its line when the value is missing.
        pugi::xml_node pendingKey;
        std::string key;
        for (pugi::xml_node c : e.children()) {
            if (isText(c)) {
                if (!isBlank(c.value())) return fail(c, "text outside a value in <dict>");
                continue;
            }
            if (!pendingKey) {
                if (std::string_view(c.name()) != "key")
                    return fail(c, "expected <key> in <dict>, found " + tag(c.name()));
                if (!text(c, key)) return false;
                pendingKey = c;
                continue;
            }
            // Two keys in a row: the error points at the first, which lacks the value, not at the
            // one just met.
            if (std::string_view(c.name()) == "key") return fail(pendingKey, "key '" + key + "' has no value");
            PlistValue v;
            if (!value(c, v, depth + 1)) return false;
            entries[key] = std::move(v);
            pendingKey = pugi::xml_node();
        }
        // The loop can end right after a key, as in <dict><key>a</key></dict>, where no later
        // element reveals the gap.
        if (pendingKey) return fail(pendingKey, "key '" + key + "' has no value");
        out = PlistValue::dict(std::move(entries));
        return true;
    }

    const std::string& xml_;
    std::string error_;
    std::ptrdiff_t errorOffset_ = 0;
};

}  // namespace

// out is emptied first and filled only after the whole document has mapped, so a failure never
// leaves a partial tree. error may be null and is written only on failure.
bool parsePlist(const std::string& xml, PlistValue& out, std::string* error) {
    out = PlistValue();
    Mapper mapper(xml);
    pugi::xml_document doc;
    // Naming the encoding turns off detection and conversion, so pugixml's offsets are byte
    // positions in xml, which the line count relies on.
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), kParseFlags, pugi::encoding_utf8);
    PlistValue v;
    if (!parsed) {
        // pugixml's descriptions are capitalised sentences; ours read as one lower-case line.
        std::string why = parsed.description();
        if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
        // Routed through the mapper so that XML errors get the same "line N: ..." form as grammar
        // errors.
        mapper.failAt(parsed.offset, why);
    } else if (mapper.document(doc, v)) {
        out = std::move(v);
        return true;
    }
    if (error) *error = mapper.error();
    return false;
}

}  // namespace kite
