// QVGameManager: the silent single-player score submission. After a level the total of the
// best scores is compared with the player's row of the monthly single-player list and sent
// when it is higher. The player never hears of it: no message, no indicator, and a
// failure simply drops the submission until the next level.

#include <rapidjson/document.h>

#include <climits>
#include <optional>
#include <string>

#include "Android/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVServerRequest.h"
#include "Protocol/Messages.h"

using protocol::EndpointId;

namespace {

constexpr const char* kCheckFilter = "monthly";

// "msg" as text; absent or not a string reads as "".
std::string messageOf(const QVJsonReader& answer) { return answer.optString("msg").value_or(""); }

}  // namespace

int QVGameManager::listedScoreValue(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

void QVGameManager::rankGuestLogin() {
    // The hook lives on this instance: a sign-out replaces the manager and with it any
    // repeat that was still waiting.
    repeatRankLoad = [this](RankLoad load) {
        if (load == RankLoad::SinglePlayerCheck) loadRankList(pendingScore);
    };
    guestLogin(RankLoad::SinglePlayerCheck);
}

void QVGameManager::loadRankList(int total) {
    pendingScore = total;
    if (!isNetworkConnected()) return;
    if (QVKeys::apiKey() == "0") {
        rankGuestLogin();
        return;
    }
    // facebookIds, country, filter; this form carries no "limit".
    QVServerRequest::send(EndpointId::Getsingleplayerranking1, {"", "", kCheckFilter}, this,
                          &QVGameManager::onLoadedRankList);
}

void QVGameManager::onLoadedRankList(kite::Object* sender, kite::HttpResponse* response) {
    scoreNeedsSubmit = true;
    if (!isNetworkConnected()) return;
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) return;

    QVJsonReader answer(document);
    const std::string msg = messageOf(answer);
    if (msg == protocol::kMsgNoRanking) {
        submitScore(pendingScore);
        return;
    }
    if (QVServerRequest::isSessionOut(msg, QVSessionTexts::InvalidKeyOnly)) {
        QVServerRequest::resetIdentity(QVSessionReset::KeyZero);
        rankGuestLogin();
        return;
    }
    if (!answer.has("users")) return;

    // Rows that are not objects, or a "users" that is not an array, list nobody.
    const QVJsonReader users = answer.array("users");
    const std::string me = getUserUUid();
    for (std::size_t i = 0; i < users.size(); ++i) {
        const QVJsonReader row = users.at(i);
        if (row.optString("userId").value_or("") != me) continue;
        int listed = 0;
        if (std::optional<std::string> text = row.optString("score"))
            listed = listedScoreValue(*text);
        else if (std::optional<int> number = row.optInt("score"))
            listed = *number;
        scoreNeedsSubmit = listed < pendingScore;
        break;
    }
    if (scoreNeedsSubmit) submitScore(pendingScore);
}

void QVGameManager::submitScore(int total) {
    if (total == 0 || !isNetworkConnected()) return;
    pendingScore = total;
    if (QVKeys::apiKey() == "0") {
        rankGuestLogin();
        return;
    }
    const std::string score = std::to_string(total);
    QVServerRequest::send(EndpointId::Savesingleplayerdetails, {score}, this, &QVGameManager::submitScoreDone);
}

void QVGameManager::submitScoreDone(kite::Object* sender, kite::HttpResponse* response) {
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) return;
    if (!QVServerRequest::isSessionOut(messageOf(QVJsonReader(document)), QVSessionTexts::InvalidKeyOnly)) return;
    QVServerRequest::resetIdentity(QVSessionReset::KeyZero);
    rankGuestLogin();
}
