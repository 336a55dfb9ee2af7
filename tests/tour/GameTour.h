#pragma once
// What every game entry of the tour does first: a fresh game launched for the frame as the
// host does, with the tour's private writable directory (no progress file, empty settings),
// HTTP through a scripted transport that answers nothing (offline, no network touched) and
// the banner height a phone of that width reports.

#include <string>

#include "tour/Tour.h"

class QVGameManager;

namespace qvtour {

// Shuts down whatever the previous entry left, launches the game for `f` and returns its
// manager (nullptr if the launch made none).
QVGameManager* launchGame(const Frame& f);

// The API key of every signed-in tour player and, when set, the Facebook id of every one
// signed in with Facebook: the secrets test puts canaries here to follow them through
// every screen.
struct TourIdentity {
    std::string apiKey = "K1";
    std::string facebookId;  // "": each entry's own id
};
TourIdentity& tourIdentity();
// Stores a signed-in player: user id, Facebook id ("0" for a guest), name and the tour's key.
void signInTourPlayer(const std::string& userId, const std::string& facebookId, const std::string& name);

}  // namespace qvtour
