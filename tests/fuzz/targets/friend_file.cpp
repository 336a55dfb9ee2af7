// The friend file: any bytes as FacebookFrdList.json give the ids read before any damage
// (a damaged file is moved aside), and the file the game writes from them reads back to
// the same ids.

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/QVGameManager.h"
#include "base/Object.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

std::vector<std::string> idsOf(const kite::Array<kite::StringDict>& records) {
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record ? record->get("id") : std::string());
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    QVGameManager* manager = env.manager();
    check(manager != nullptr, "the manager exists");

    env.putFile(QVGameManager::kFriendListFile, qvfuzz::textOf(data, size));
    manager->friends.clear();
    manager->reloadFrdList();
    const std::vector<std::string> ids = idsOf(manager->friends);

    env.putFile(QVGameManager::kFriendListFile, QVGameManager::friendListText(manager->friends));
    manager->friends.clear();
    manager->reloadFrdList();
    check(idsOf(manager->friends) == ids, "the ids survive a save");
    manager->friends.clear();
    kite::drainAutoreleasePool();
    env.tidy();
    return 0;
}
