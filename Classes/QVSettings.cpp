/*
 * Keeps the base address of each outside service in one table and hands it out through a single
 * shared instance. A getter goes through value(), which reads the config file if nothing has tried
 * to yet; a setter marks its entry as overridden, so load() steps over it whether it runs before
 * or after. Addresses from the file and from setters both pass through trimBase, because callers
 * append paths that start with "/".
 */
#include "Classes/QVSettings.h"

#include "Protocol/Endpoints.h"
#include <rapidjson/document.h>

#include "Classes/QVLog.h"
#include "services/FileUtils.h"

namespace {

// "http://host:port/" and "http://host:port" mean the same base; paths are appended with
// their own leading "/".
std::string trimBase(const std::string& base) {
    std::string s = base;
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

QVSettings* QVSettings::get() {
    static QVSettings instance;
    return &instance;
}

// The rows must stand in the order of the Index enum, since value() and setOverride() use it as
// the array position.
QVSettings::QVSettings()
    : entries_{{"gameServer", kDefaultGameServer, kDefaultGameServer},
               {"initService", kDefaultBase, kDefaultBase},
               {"shareService", kDefaultBase, kDefaultBase},
               {"facebookPictureService", kDefaultBase, kDefaultBase},
               {"makerSite", kDefaultBase, kDefaultBase}} {}

void QVSettings::reset() {
    for (Entry& e : entries_) {
        e.value = e.fallback;
        e.overridden = false;
    }
    // With the flag down, the next getter reads the file again.
    loaded_ = false;
}

bool QVSettings::load() {
    // Raised before the file is tried, so a missing or damaged file costs the getters one attempt
    // and one log line, not one per call. A direct call to load() still reads again.
    loaded_ = true;
    auto* files = kite::FileUtils::get();
    std::string path = files->fullPathForFilename(kFileName);
    std::string text;
    if (path.empty() || !files->readFile(path, text)) {
        QVLOG("%s not found; using the built-in service addresses", kFileName);
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        QVLOG("%s is damaged; using the built-in service addresses", kFileName);
        return false;
    }
    for (Entry& e : entries_) {
        if (e.overridden) continue;
        auto it = doc.FindMember(e.key);
        if (it == doc.MemberEnd()) continue;
        // An empty string is refused like a wrong type; taking it would leave callers with a path
        // and no host.
        if (!it->value.IsString() || it->value.GetStringLength() == 0) {
            QVLOG("%s: \"%s\" is not an address; keeping %s", kFileName, e.key, e.value.c_str());
            continue;
        }
        e.value = trimBase(std::string(it->value.GetString(), it->value.GetStringLength()));
    }
    return true;
}

const std::string& QVSettings::value(Index i) {
    if (!loaded_) load();
    // The reference is to the entry itself, so a later load(), override or reset() changes the
    // text seen through it.
    return entries_[i].value;
}

void QVSettings::setOverride(Index i, const std::string& base) {
    entries_[i].value = trimBase(base);
    entries_[i].overridden = true;
}

const std::string& QVSettings::getGameServer() { return value(GameServer); }
const std::string& QVSettings::getInitService() { return value(InitService); }
const std::string& QVSettings::getShareService() { return value(ShareService); }
const std::string& QVSettings::getFacebookPictureService() { return value(FacebookPicture); }
const std::string& QVSettings::getMakerSite() { return value(MakerSite); }
std::string QVSettings::getApiBase() { return getGameServer() + std::string(protocol::kApiPath); }

void QVSettings::setGameServer(const std::string& base) { setOverride(GameServer, base); }
void QVSettings::setInitService(const std::string& base) { setOverride(InitService, base); }
void QVSettings::setShareService(const std::string& base) { setOverride(ShareService, base); }
void QVSettings::setFacebookPictureService(const std::string& base) { setOverride(FacebookPicture, base); }
void QVSettings::setMakerSite(const std::string& base) { setOverride(MakerSite, base); }
