#pragma once
// How a server request's failure reaches the player: the screen that made the request shows
// a one-button dialog through these steps (the online layer only decides and resets; it
// draws nothing). The manager's own requests, which no screen made, show theirs on the
// running screen through the hooks fillPlayerNotices sets (QVGameManager::playerNotices()),
// which GameApp calls at start-up.

#include <string>

#include "Classes/QVServerRequest.h"

namespace kite {
class Node;
}  // namespace kite

class RequestFailure {
public:
    // Above everything on the running screen.
    static constexpr int kTopZOrder = 200000000;

    // A request's flow ends as its failure: the activity indicator of screen (or, when
    // null, of the running scene: the scene or its first child) is removed and the
    // one-button dialog title / message is added to the same holder at zOrder. Without a
    // holder there is nothing to show and only a log line is written. An empty title and
    // message show no dialog.
    static void show(kite::Node* screen, const std::string& title, const std::string& message,
                     int zOrder = kTopZOrder);

    // Points the manager's notices (its activity indicator and failure dialog) at the running
    // screen; clearPlayerNotices empties them again, so they show nothing.
    static void fillPlayerNotices();
    static void clearPlayerNotices();

    // The session-out step: when msg says the session is out, the identity is reset to the
    // given form (QVServerRequest::endSessionIfOut) and show runs with the handler's dialog;
    // true then, and the handler stops. false for any other msg.
    static bool endIfSessionOut(const std::string& msg, kite::Node* screen, const std::string& title,
                                const std::string& message, QVSessionReset reset, int zOrder = kTopZOrder,
                                QVSessionTexts texts = QVSessionTexts::Both);
};
