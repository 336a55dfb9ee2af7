/*
 * Wraps a RapidJSON writer so that an answer can be built as one chain of calls. Text goes
 * straight into the buffer, so calls must follow document order: a key before its value, and an
 * end for each begin. take() copies the text out without resetting anything, so one object serves
 * one answer.
 */
#pragma once
// Building JSON answers: a RapidJSON writer with string_view members.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace qvs {

class Json {
public:
    Json& begin() { w_.StartObject(); return *this; }
    Json& end() { w_.EndObject(); return *this; }
    Json& beginArray() { w_.StartArray(); return *this; }
    Json& endArray() { w_.EndArray(); return *this; }
    Json& key(std::string_view k) { w_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); return *this; }
    Json& str(std::string_view v) { w_.String(v.data(), static_cast<rapidjson::SizeType>(v.size())); return *this; }
    Json& num(std::int64_t v) { w_.Int64(v); return *this; }
    Json& null() { w_.Null(); return *this; }
    // "key": "value"
    Json& member(std::string_view k, std::string_view v) { return key(k).str(v); }
    // "key": "123" (the protocol sends numbers as decimal text)
    Json& member(std::string_view k, std::int64_t v) {
        // The longest value, -9223372036854775808, needs 20 characters, so to_chars always has
        // room.
        char buf[24];
        auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        return key(k).str(std::string_view(buf, static_cast<std::size_t>(end - buf)));
    }
    std::string take() { return std::string(sb_.GetString(), sb_.GetSize()); }

private:
    // Must stay declared before w_, which is constructed with a reference to it.
    rapidjson::StringBuffer sb_;
    rapidjson::Writer<rapidjson::StringBuffer> w_{sb_};
};

}  // namespace qvs
