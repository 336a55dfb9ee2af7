#pragma once
// The game server's answers decoded once each, for every screen that reads them, and the one
// place that stores what they carry.

#include <optional>
#include <string>

namespace kite {
class HttpResponse;
class Object;
}  // namespace kite

// The account of a sign-in answer (the guest and the Facebook form alike):
// {"user":{"userId":"...","name":"...","APIKey":"..."}}.
struct QVSigninAnswer {
    std::string userId;
    std::string name;
    std::string apiKey;
};

// The account of a sign-in answer; nullopt when there is none to use: no answer, a member
// missing or not a string, or a user id of "" or "0" (an account without an id would send
// the player round the sign-in again and again).
std::optional<QVSigninAnswer> readSigninAnswer(kite::Object* sender, kite::HttpResponse* response);

// Stores a signed-in identity: the answer's user id and API key with the Facebook id, the
// name to show and the picture address of that sign-in ("0", the answer's name and "" for a
// guest). Flushed (QVGameManager::resetUser); nothing without a manager.
void storeSignin(const QVSigninAnswer& answer, const std::string& facebookId, const std::string& name,
                 const std::string& pictureUrl);
// The guest form: Facebook id "0", the answer's name, no picture.
void storeGuestSignin(const QVSigninAnswer& answer);
