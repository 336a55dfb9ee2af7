/*
 * Ends a failed request for the player: an active waiting indicator is taken down and a dialog is
 * put on the given screen, or on the running scene when none is given. The game manager's requests
 * reach the same code through callbacks stored in its notices. endIfSessionOut() handles only
 * replies that mean a lost session, resetting the identity after the message.
 */
#include "Classes/RequestFailure.h"

#include "core/Director.h"
#include "scene/Scene.h"

#include "Classes/BlockingLayers.h"
#include "Classes/Dialogs.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"

void RequestFailure::fillPlayerNotices() {
    // The manager's own requests show what they show on the running screen, as every
    // screen's request does on its screen.
    QVGameManager::PlayerNotices& notices = QVGameManager::playerNotices();
    notices.showWaiting = [](const std::string& text) { ActivtyIndicator::activityIndicatorOnScene(text); };
    notices.endWaiting = [] { ActivtyIndicator::PopIfActive(); };
    notices.showFailure = [](const std::string& title, const std::string& message) { show(nullptr, title, message); };
}

void RequestFailure::clearPlayerNotices() { QVGameManager::playerNotices() = {}; }

void RequestFailure::show(kite::Node* screen, const std::string& title, const std::string& message, int zOrder) {
    kite::Node* holder = screen ? screen : kite::Director::get()->getRunningScene();
    // Comes before the check for empty texts, so a call with neither title nor message still ends
    // the waiting and just shows no dialog.
    if (holder) ActivtyIndicator::PopIfActiveFromScene(holder);
    if (title.empty() && message.empty()) return;
    if (!holder) {
        QVLOG("no screen to show \"%s\" on", title.c_str());
        return;
    }
    if (DialogOk* dialog = DialogOk::create(title, message, nullptr, nullptr)) holder->addChild(dialog, zOrder);
}

bool RequestFailure::endIfSessionOut(const std::string& msg, kite::Node* screen, const std::string& title,
                                     const std::string& message, QVSessionReset reset, int zOrder,
                                     QVSessionTexts texts) {
    // False means nothing was shown or reset, so the caller still has the failure to handle.
    if (!QVServerRequest::isSessionOut(msg, texts)) return false;
    QVLOG("session out (%s)", msg.c_str());
    show(screen, title, message, zOrder);
    QVServerRequest::resetIdentity(reset);
    return true;
}
