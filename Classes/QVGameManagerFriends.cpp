// QVGameManager: the Facebook friend list kept between runs. The file holds the ids of the
// friends the host reported as having the game; the manager reloads it at every start.

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Classes/HostServices.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"

namespace {

// Reads {"FrindList":[{"id":...},...]} as it streams by, handing over each element as soon
// as it is complete, so a file cut short or damaged midway still yields the ids before the
// damage. Anything else in the file is passed over.
class FriendFileReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FriendFileReader> {
public:
    explicit FriendFileReader(kite::Array<kite::StringDict>& out) : out_(out) {}

    bool StartObject() {
        ++depth_;
        if (inList_ && depth_ == 3) {
            id_.clear();
            haveId_ = false;
        }
        key_.clear();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (inList_ && depth_ == 3 && haveId_) {
            kite::StringDict* record = kite::StringDict::create();
            record->set("id", id_);
            out_.push(record);
        } else if (inList_ && depth_ == 3) {
            ++skipped;
        }
        --depth_;
        key_.clear();
        return true;
    }
    bool StartArray() {
        ++depth_;
        if (depth_ == 2 && key_ == QVGameManager::kFriendListMember) inList_ = true;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (depth_ == 2) inList_ = false;
        --depth_;
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        key_.assign(s, n);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) { return idValue(std::string(s, n)); }
    // Ids the server sends as numbers are kept as their text.
    bool Int(int v) { return idValue(std::to_string(v)); }
    bool Uint(unsigned v) { return idValue(std::to_string(v)); }
    bool Int64(int64_t v) { return idValue(std::to_string(v)); }
    bool Uint64(uint64_t v) { return idValue(std::to_string(v)); }
    bool Default() { return true; }

    int skipped = 0;

private:
    bool idValue(std::string text) {
        if (inList_ && depth_ == 3 && key_ == "id") {
            id_ = std::move(text);
            haveId_ = true;
        }
        return true;
    }

    kite::Array<kite::StringDict>& out_;
    int depth_ = 0;
    bool inList_ = false;
    bool haveId_ = false;
    std::string key_, id_;
};

// Moves a damaged friend file aside, as the progress file is: a later run starts without
// it and the bytes stay for a look.
void keepDamagedFriendFile(const std::string& path) {
    std::string aside = path + QVGameManager::kDamagedSuffix;
    for (int n = 1; kite::FileUtils::exists(aside) && n < 1000; ++n)
        aside = path + QVGameManager::kDamagedSuffix + "." + std::to_string(n);
    if (kite::FileUtils::exists(aside) || std::rename(path.c_str(), aside.c_str()) != 0) {
        QVLOG("%s is damaged and could not be moved aside", QVGameManager::kFriendListFile);
        return;
    }
    QVLOG("%s is damaged; kept as %s", QVGameManager::kFriendListFile, aside.substr(aside.find_last_of('/') + 1).c_str());
}

}  // namespace

std::string QVGameManager::friendListPath() { return kite::FileUtils::get()->getWritablePath() + kFriendListFile; }

void QVGameManager::reloadFrdList() {
    const std::string path = friendListPath();
    if (!kite::FileUtils::exists(path)) return;
    std::string text;
    if (!kite::FileUtils::get()->readFile(path, text)) {
        QVLOG("%s could not be read; no friends loaded", kFriendListFile);
        return;
    }
    const std::size_t before = friends.size();
    FriendFileReader handler(friends);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    rapidjson::ParseResult ok = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);  // any depth, no recursion
    if (!ok || text.size() != std::char_traits<char>::length(text.c_str())) {
        QVLOG("%s does not parse (offset %zu); kept the %zu friends read before", kFriendListFile, ok.Offset(),
              friends.size() - before);
        keepDamagedFriendFile(path);
        return;
    }
    if (handler.skipped) QVLOG("%d friend entries without an id skipped", handler.skipped);
}

std::string QVGameManager::friendListText(const kite::Array<kite::StringDict>& records) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    writer.StartObject();
    writer.Key(kFriendListMember);
    writer.StartArray();
    for (const auto& record : records) {
        const std::string id = record ? record->get("id") : std::string();
        writer.StartObject();
        writer.Key("id");
        writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool QVGameManager::saveFriendList(const kite::Array<kite::StringDict>& records) {
    // On the disk writer's thread: the friend picker never waits for it.
    auto result = std::make_shared<bool>(true);
    kite::DiskWriter::get()->write(
        friendListPath(), friendListText(records),
        [result](bool ok) {
            *result = ok;
            if (!ok) QVLOG("%s could not be written; the previous list stays", kFriendListFile);
        },
        kite::DiskWriter::Hold::None);
    return *result;
}

void QVGameManager::setFriends(const kite::Array<kite::StringDict>& records) {
    // A copy first: records may be the list itself.
    kite::Array<kite::StringDict> kept = records;
    friends = kept;
    saveFriendList(kept);
}

void QVGameManager::logOutOfFacebook() { HostServices::active()->logoutOfFB(); }
