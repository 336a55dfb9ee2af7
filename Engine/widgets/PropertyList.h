#pragma once
// Apple XML property lists: a small tree of dictionaries, arrays, text, numbers and
// booleans. Only the XML form is read; <data> and <date> are kept as their text.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kite {

class PlistValue {
public:
    enum class Type { Null, Bool, Integer, Real, String, Array, Dict };
    using Array = std::vector<PlistValue>;
    using Dict = std::map<std::string, PlistValue>;

    PlistValue() = default;
    static PlistValue boolean(bool b);
    static PlistValue integer(long long i);
    static PlistValue real(double d);
    static PlistValue string(std::string s);
    static PlistValue array(Array a = {});
    static PlistValue dict(Dict d = {});

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isDict() const { return type_ == Type::Dict; }
    bool isArray() const { return type_ == Type::Array; }
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Real; }

    // Lenient readers: numbers convert between each other, booleans read as 0/1 and numeric
    // text is parsed; anything else gives the fallback.
    double asDouble(double fallback = 0) const;
    long long asInt(long long fallback = 0) const;
    bool asBool(bool fallback = false) const;
    // Text of a string; numbers and booleans are formatted; containers give "".
    std::string asString() const;

    // Empty containers for values of another type, so lookups can be chained.
    const Array& items() const;
    const Dict& entries() const;
    // Member of a dictionary, or a null value when absent.
    const PlistValue& operator[](const std::string& key) const;
    bool has(const std::string& key) const;
    std::size_t size() const;

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    long long int_ = 0;
    double real_ = 0;
    std::string str_;
    std::shared_ptr<Array> array_;
    std::shared_ptr<Dict> dict_;
};

// Parses the XML text of a property list. On failure returns false, leaves out null and
// describes the first problem in error (with its line).
bool parsePlist(const std::string& xml, PlistValue& out, std::string* error = nullptr);

}  // namespace kite
