#pragma once
// Persistent typed settings in one file of the writable directory.
// Writes are kept in memory until flush() (also run when the app goes to the background
// or exits). A damaged file is moved aside, logged, and the store starts empty.

#include <map>
#include <string>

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
    // Persists atomically. false when the file could not be written.
    bool flush();

    // File name inside the writable directory.
    static constexpr const char* kFileName = "settings.json";
    // Forgets the loaded state so the next access reloads (tests, new writable dir).
    void reset();

private:
    void ensureLoaded();
    bool loaded_ = false, dirty_ = false;
    std::map<std::string, std::string> values_;  // typed as text, as written to the file
};

}  // namespace kite
