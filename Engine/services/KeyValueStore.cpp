/*
 * Keeps typed settings in a map that is filled lazily from one JSON file and written back as a
 * whole. The getters, setters, has() and remove() first go through ensureLoaded(), which reads the
 * file once and leaves the map empty when the file is absent, damaged or unreadable. Changes mark
 * the store dirty; flush() serialises the map and hands the text to the disk writer, whose
 * callback marks the store dirty again on failure. An empty path_ after loading means the file
 * must not be overwritten.
 */
#include "services/KeyValueStore.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <stdio.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <ctime>

#include "base/Log.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"

namespace kite {

namespace {

// Settings are a few hundred bytes; anything this large is not ours.
constexpr std::int64_t kMaxFileBytes = 4 * 1024 * 1024;

// Succeeds only when the whole text is one int: "+12" gives 12, "12px" leaves p short of e, and
// "2147483648" is out of range. A failed call may still have written out ("12px" stores 12), so
// read it only after true.
bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

// Moves a damaged file out of the way so it is kept for inspection but never read again.
void setAside(const std::string& path, const char* why) {
    std::string base = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = base;
    // Files set aside within the same second would share a name, so a counter is tried next: base,
    // base-1, base-2, up to base-99.
    for (int n = 1; FileUtils::exists(target) && n < 100; ++n) target = base + "-" + std::to_string(n);
    if (::rename(path.c_str(), target.c_str()) == 0)
        log("settings: %s is damaged (%s); kept as %s, starting empty", path.c_str(), why, target.c_str());
    else
        log("settings: %s is damaged (%s) and could not be moved aside (%s); starting empty", path.c_str(), why,
            std::strerror(errno));
}

}  // namespace

KeyValueStore* KeyValueStore::get() {
    static KeyValueStore instance;
    return &instance;
}

void KeyValueStore::ensureLoaded() {
    if (loaded_) return;
    // Set before the file is touched, so each early return below still counts as loaded and a bad
    // file is handled once, not on every access.
    loaded_ = true;
    dirty_ = false;
    values_.clear();
    path_ = FileUtils::get()->getWritablePath() + kFileName;
    // path_ is already set here, so on a first run the next flush of a change creates the file.
    if (!FileUtils::exists(path_)) return;

    std::string text;
    if (FileUtils::fileSize(path_) > kMaxFileBytes) {
        setAside(path_, "too large");
        return;
    }
    if (!FileUtils::get()->readFile(path_, text)) {
        // Unreadable is not damaged: leave it alone, but never overwrite it with an empty store.
        log("settings: cannot read %s; settings are not saved this run", path_.c_str());
        // flush() takes an empty path_ as the sign to refuse the write; values set from here on
        // live in memory alone.
        path_.clear();
        return;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());  // deep nesting cannot exhaust the stack
    if (doc.HasParseError()) {
        char why[128];
        std::snprintf(why, sizeof why, "%s at byte %zu", rapidjson::GetParseError_En(doc.GetParseError()),
                      doc.GetErrorOffset());
        setAside(path_, why);
        return;
    }
    if (!doc.IsObject()) {
        setAside(path_, "not an object");
        return;
    }
    int skipped = 0;
    for (auto& m : doc.GetObject()) {
        std::string key(m.name.GetString(), m.name.GetStringLength());
        const auto& v = m.value;
        // IsInt holds only for integers within int range, so 3000000000 and 1.5 are counted as
        // skipped, as are null, arrays and nested objects.
        if (v.IsBool()) values_[key] = v.GetBool();
        else if (v.IsInt()) values_[key] = v.GetInt();
        else if (v.IsString()) values_[key] = std::string(v.GetString(), v.GetStringLength());
        else ++skipped;
    }
    if (skipped) log("settings: %s: ignored %d values of an unknown type", path_.c_str(), skipped);
}

bool KeyValueStore::getBool(const std::string& key, bool def) {
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const Value& v = it->second;
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<int>(&v)) return *i != 0;
    const std::string& s = std::get<std::string>(v);
    if (s == "true") return true;
    if (s == "false") return false;
    // A stored "2" reads as true and "0" as false; "yes" is neither a keyword nor an integer, so
    // it gives def.
    int n = 0;
    return parseInt(s, n) ? n != 0 : def;
}

int KeyValueStore::getInt(const std::string& key, int def) {
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const Value& v = it->second;
    if (auto* i = std::get_if<int>(&v)) return *i;
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    // The text "true" is no number and gives def here, although a stored bool true gives 1.
    int n = 0;
    return parseInt(std::get<std::string>(v), n) ? n : def;
}

std::string KeyValueStore::getString(const std::string& key, const std::string& def) {
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const Value& v = it->second;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
    return std::get<bool>(v) ? "true" : "false";
}

void KeyValueStore::set(const std::string& key, Value v) {
    ensureLoaded();
    auto it = values_.find(key);
    // Comparing variants compares the type as well: setting int 1 over bool true is a change,
    // while setting the same int again leaves the store clean and saves a write.
    if (it != values_.end() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
}

void KeyValueStore::setBool(const std::string& key, bool v) { set(key, v); }
void KeyValueStore::setInt(const std::string& key, int v) { set(key, v); }
void KeyValueStore::setString(const std::string& key, const std::string& v) { set(key, v); }

bool KeyValueStore::has(const std::string& key) {
    ensureLoaded();
    return values_.count(key) > 0;
}

void KeyValueStore::remove(const std::string& key) {
    ensureLoaded();
    if (values_.erase(key)) dirty_ = true;
}

bool KeyValueStore::flush() {
    if (!loaded_ || !dirty_) return true;
    if (path_.empty()) return false;  // the file could not be read; keep it as it is
    rapidjson::StringBuffer buf;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
    w.SetIndent(' ', 4);
    w.StartObject();
    // The map iterates in key order, so equal contents give the same file text whatever order they
    // were set in.
    for (const auto& [key, v] : values_) {
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        if (auto* b = std::get_if<bool>(&v)) w.Bool(*b);
        else if (auto* i = std::get_if<int>(&v)) w.Int(*i);
        else {
            const auto& s = std::get<std::string>(v);
            w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
        }
    }
    w.EndObject();
    std::string text(buf.GetString(), buf.GetSize());
    text += '\n';
    // The directory may have been removed since the load; getWritablePath recreates it.
    FileUtils::get()->getWritablePath();
    // Written on the disk writer (at once until it is started). A write that fails leaves
    // the store dirty, so the next flush writes it again.
    dirty_ = false;
    // Shared with the callback because a queued write ends after flush() has returned, when a
    // plain local would be gone. It starts as true, so a write that is still queued reports
    // success.
    auto written = std::make_shared<bool>(true);
    // Compared again in the callback: if reset() ran in between, the failed write belongs to
    // values no longer held and must not mark newly loaded ones dirty.
    const unsigned generation = generation_;
    DiskWriter::get()->write(path_, std::move(text), [this, generation, written](bool ok) {
        // Success does not touch dirty_, since a set() made while the write was queued may have
        // raised it again and still needs its own flush.
        if (ok) return;
        *written = false;
        if (generation == generation_ && loaded_) dirty_ = true;
    });
    // Only meaningful when the write ran at once: the callback of a queued one comes later.
    return *written;
}

// Changes not yet flushed are dropped. Raising generation_ cuts off the callbacks of writes still
// queued.
void KeyValueStore::reset() {
    ++generation_;
    loaded_ = false;
    dirty_ = false;
    path_.clear();
    values_.clear();
}

}  // namespace kite
