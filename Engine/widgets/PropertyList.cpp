#include "widgets/PropertyList.h"

#include <charconv>
#include <cstdio>
#include <cstring>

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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool parseDouble(const char* b, const char* e, double& out) {
    while (b < e && isSpace(*b)) ++b;
    while (e > b && isSpace(e[-1])) --e;
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool parseInteger(const char* b, const char* e, long long& out) {
    while (b < e && isSpace(*b)) ++b;
    while (e > b && isSpace(e[-1])) --e;
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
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
        case Type::Real: return static_cast<long long>(real_);
        case Type::Bool: return bool_ ? 1 : 0;
        case Type::String: {
            long long i;
            if (parseInteger(str_.data(), str_.data() + str_.size(), i)) return i;
            double d;
            return parseDouble(str_.data(), str_.data() + str_.size(), d) ? static_cast<long long>(d) : fallback;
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
            std::snprintf(buf, sizeof buf, "%g", real_);
            return buf;
        }
        case Type::Bool: return bool_ ? "true" : "false";
        default: return {};
    }
}

const PlistValue::Array& PlistValue::items() const {
    static const Array empty;
    return type_ == Type::Array ? *array_ : empty;
}

const PlistValue::Dict& PlistValue::entries() const {
    static const Dict empty;
    return type_ == Type::Dict ? *dict_ : empty;
}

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
// XML reader
// ---------------------------------------------------------------------------

namespace {

// Deep enough for any real property list, shallow enough that hostile nesting cannot
// exhaust the stack.
constexpr int kMaxDepth = 128;

class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    bool parseDocument(PlistValue& out) {
        if (!skipMisc()) return false;
        Tag t;
        if (!readStartTag(t)) return false;
        if (t.name == "plist") {
            if (t.selfClosing) return fail("empty <plist>");
            if (!skipMisc()) return false;
            if (peekEndTag()) return fail("<plist> holds no value");
            Tag inner;
            if (!readStartTag(inner) || !readValue(inner, out, 1)) return false;
            if (!skipMisc() || !readEndTag("plist")) return false;
        } else if (!readValue(t, out, 1)) {
            return false;
        }
        if (!skipMisc()) return false;
        if (pos_ != s_.size()) return fail("text after the end of the document");
        return true;
    }

    std::string error() const {
        int line = 1;
        for (std::size_t i = 0; i < errorPos_ && i < s_.size(); ++i)
            if (s_[i] == '\n') ++line;
        return "line " + std::to_string(line) + ": " + error_;
    }

private:
    struct Tag {
        std::string name;
        bool selfClosing = false;
    };

    bool fail(const std::string& why) {
        if (error_.empty()) {
            error_ = why;
            errorPos_ = pos_;
        }
        return false;
    }

    bool startsWith(const char* p) const { return s_.compare(pos_, std::strlen(p), p) == 0; }

    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    }

    // Whitespace, comments, processing instructions and the doctype.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                auto e = s_.find("?>", pos_ + 2);
                if (e == std::string::npos) return fail("unterminated <?");
                pos_ = e + 2;
            } else if (startsWith("<!--")) {
                auto e = s_.find("-->", pos_ + 4);
                if (e == std::string::npos) return fail("unterminated comment");
                pos_ = e + 3;
            } else if (startsWith("<!DOCTYPE")) {
                int bracket = 0;
                std::size_t i = pos_ + 9;
                for (; i < s_.size(); ++i) {
                    if (s_[i] == '[') ++bracket;
                    else if (s_[i] == ']') --bracket;
                    else if (s_[i] == '>' && bracket <= 0) break;
                }
                if (i >= s_.size()) return fail("unterminated <!DOCTYPE");
                pos_ = i + 1;
            } else {
                return true;
            }
        }
    }

    static bool nameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';
    }

    bool peekEndTag() const { return startsWith("</"); }

    bool readStartTag(Tag& t) {
        if (pos_ >= s_.size()) return fail("unexpected end of the document");
        if (s_[pos_] != '<' || startsWith("</")) return fail("expected an element");
        ++pos_;
        std::size_t b = pos_;
        while (pos_ < s_.size() && nameChar(s_[pos_])) ++pos_;
        if (pos_ == b) return fail("element without a name");
        t.name = s_.substr(b, pos_ - b);
        // Attributes are skipped; quoted values may hold '>'.
        char quote = 0;
        for (; pos_ < s_.size(); ++pos_) {
            char c = s_[pos_];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                t.selfClosing = pos_ > b && s_[pos_ - 1] == '/';
                ++pos_;
                return true;
            } else if (c == '<') {
                break;
            }
        }
        return fail("unterminated <" + t.name + ">");
    }

    bool readEndTag(const std::string& name) {
        if (!startsWith("</")) return fail("expected </" + name + ">");
        std::size_t p = pos_ + 2;
        if (s_.compare(p, name.size(), name) != 0) return fail("expected </" + name + ">");
        p += name.size();
        while (p < s_.size() && isSpace(s_[p])) ++p;
        if (p >= s_.size() || s_[p] != '>') return fail("expected </" + name + ">");
        pos_ = p + 1;
        return true;
    }

    static void appendUtf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Character data up to the closing tag of name, with entities and CDATA decoded.
    bool readText(const std::string& name, std::string& out) {
        out.clear();
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (startsWith("<![CDATA[")) {
                auto e = s_.find("]]>", pos_ + 9);
                if (e == std::string::npos) return fail("unterminated CDATA");
                out.append(s_, pos_ + 9, e - pos_ - 9);
                pos_ = e + 3;
            } else if (startsWith("<!--")) {
                auto e = s_.find("-->", pos_ + 4);
                if (e == std::string::npos) return fail("unterminated comment");
                pos_ = e + 3;
            } else if (c == '<') {
                return readEndTag(name);
            } else if (c == '&') {
                auto e = s_.find(';', pos_);
                if (e == std::string::npos || e - pos_ > 12) return fail("bad entity");
                std::string ent = s_.substr(pos_ + 1, e - pos_ - 1);
                if (ent == "lt") out += '<';
                else if (ent == "gt") out += '>';
                else if (ent == "amp") out += '&';
                else if (ent == "quot") out += '"';
                else if (ent == "apos") out += '\'';
                else if (ent.size() > 1 && ent[0] == '#') {
                    unsigned long cp = 0;
                    const char* b = ent.data() + 1;
                    int base = 10;
                    if (*b == 'x' || *b == 'X') { ++b; base = 16; }
                    auto r = std::from_chars(b, ent.data() + ent.size(), cp, base);
                    if (r.ec != std::errc() || r.ptr != ent.data() + ent.size() || cp == 0 || cp > 0x10FFFF ||
                        (cp >= 0xD800 && cp <= 0xDFFF))
                        return fail("bad character reference &" + ent + ";");
                    appendUtf8(out, cp);
                } else {
                    return fail("unknown entity &" + ent + ";");
                }
                pos_ = e + 1;
            } else {
                out += c;
                ++pos_;
            }
        }
        return fail("unterminated <" + name + ">");
    }

    bool readValue(const Tag& t, PlistValue& out, int depth) {
        if (depth > kMaxDepth) return fail("nesting too deep");
        const std::string& n = t.name;
        if (n == "true" || n == "false") {
            out = PlistValue::boolean(n == "true");
            if (t.selfClosing) return true;
            skipSpace();
            return readEndTag(n);
        }
        if (n == "string" || n == "date" || n == "data") {
            std::string text;
            if (!t.selfClosing && !readText(n, text)) return false;
            out = PlistValue::string(std::move(text));
            return true;
        }
        if (n == "integer" || n == "real") {
            std::string text;
            if (t.selfClosing) return fail("empty <" + n + ">");
            std::size_t start = pos_;
            if (!readText(n, text)) return false;
            if (n == "integer") {
                long long i;
                if (!parseInteger(text.data(), text.data() + text.size(), i)) {
                    pos_ = start;
                    return fail("bad integer '" + text + "'");
                }
                out = PlistValue::integer(i);
            } else {
                double d;
                if (!parseDouble(text.data(), text.data() + text.size(), d)) {
                    pos_ = start;
                    return fail("bad real '" + text + "'");
                }
                out = PlistValue::real(d);
            }
            return true;
        }
        if (n == "array") {
            PlistValue::Array items;
            if (!t.selfClosing) {
                for (;;) {
                    if (!skipMisc()) return false;
                    if (peekEndTag()) {
                        if (!readEndTag("array")) return false;
                        break;
                    }
                    Tag child;
                    PlistValue v;
                    if (!readStartTag(child) || !readValue(child, v, depth + 1)) return false;
                    items.push_back(std::move(v));
                }
            }
            out = PlistValue::array(std::move(items));
            return true;
        }
        if (n == "dict") {
            PlistValue::Dict entries;
            if (!t.selfClosing) {
                for (;;) {
                    if (!skipMisc()) return false;
                    if (peekEndTag()) {
                        if (!readEndTag("dict")) return false;
                        break;
                    }
                    Tag keyTag;
                    if (!readStartTag(keyTag)) return false;
                    if (keyTag.name != "key") return fail("expected <key> in <dict>, found <" + keyTag.name + ">");
                    std::string key;
                    if (!keyTag.selfClosing && !readText("key", key)) return false;
                    if (!skipMisc()) return false;
                    if (peekEndTag()) return fail("key '" + key + "' has no value");
                    Tag valueTag;
                    PlistValue v;
                    if (!readStartTag(valueTag) || !readValue(valueTag, v, depth + 1)) return false;
                    entries[key] = std::move(v);
                }
            }
            out = PlistValue::dict(std::move(entries));
            return true;
        }
        return fail("unknown element <" + n + ">");
    }

    const std::string& s_;
    std::size_t pos_ = 0;
    std::string error_;
    std::size_t errorPos_ = 0;
};

}  // namespace

bool parsePlist(const std::string& xml, PlistValue& out, std::string* error) {
    Reader r(xml);
    PlistValue v;
    if (!r.parseDocument(v)) {
        out = PlistValue();
        if (error) *error = r.error();
        return false;
    }
    out = std::move(v);
    return true;
}

}  // namespace kite
