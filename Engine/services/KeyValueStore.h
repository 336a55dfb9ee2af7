#pragma once
// Persistent typed settings in one file of the writable directory.
// Writes are kept in memory until flush() (also run when the app goes to the background
// or exits), which hands the file to the disk writer. A damaged file is moved aside,
// logged, and the store starts empty.
// A value read as another type converts: a bool reads as 0/1 or "true"/"false", an int as
// its decimal text, a string as a bool when it is "true"/"false" or an integer, and as an int
// when it is a decimal integer; anything else reads as the default.

#include <map>
#include <string>
#include <variant>

namespace kite {

class KeyValueStore {
public:
    static KeyValueStore* get();

    bool getBool(const std::string& key, bool def = false);
    int getInt(const std::string& key, int def = 0);
    std::string getString(const std::string& key, const std::string& def = "");
    void setBool(const std::string& key, bool v);
    void setInt(const std::string& key, int v);
    void setString(const std::string& key, const std::string& v);
    bool has(const std::string& key);
    void remove(const std::string& key);
    // Persists atomically through the disk writer (services/DiskWriter.h): false when the
    // write ran at once and failed; a queued one that fails leaves the store to be flushed
    // again.
    bool flush();

    // File name inside the writable directory.
    static constexpr const char* kFileName = "settings.json";
    // Forgets the loaded state so the next access reloads (tests, new writable dir).
    void reset();

private:
    using Value = std::variant<bool, int, std::string>;
    void ensureLoaded();
    void set(const std::string& key, Value v);
    bool loaded_ = false, dirty_ = false;
    unsigned generation_ = 0;  // counts resets, so a late write result of an old state is ignored
    std::string path_;  // file the values were loaded from
    std::map<std::string, Value> values_;
};

}  // namespace kite
