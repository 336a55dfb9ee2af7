#include "Classes/Challenge.h"

#include "Classes/QVLog.h"

Challenge* Challenge::create() {
    auto* c = new Challenge();
    c->autorelease();
    return c;
}

Challenge* Challenge::create(const std::string& userId, const std::string& name, const std::string& thumbnail) {
    auto* c = new Challenge();
    if (!c->init(userId, thumbnail, name)) {
        c->release();
        return nullptr;
    }
    c->autorelease();
    return c;
}

bool Challenge::init(const std::string& id, const std::string& picture, const std::string& opponentName) {
    userId = id;
    thumbnail = picture;
    name = opponentName;
    QVLOG(" userid is %s name is %s", userId.c_str(), name.c_str());
    return true;
}
