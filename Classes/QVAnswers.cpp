/*
 * Turns a sign-in response into an account and passes accounts on to the manager.
 * readSigninAnswer() either returns a complete account or nothing, so callers test the optional
 * once and then hand its content to storeSignin() or storeGuestSignin().
 */
#include "Classes/QVAnswers.h"

#include <rapidjson/document.h>

#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVLog.h"
#include "Protocol/Messages.h"

std::optional<QVSigninAnswer> readSigninAnswer(kite::Object* sender, kite::HttpResponse* response) {
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    QVJsonReader user = QVJsonReader(document).object(protocol::kMemberUser.data());
    QVSigninAnswer answer;
    answer.userId = user.string("userId");
    answer.name = user.string("name");
    answer.apiKey = user.string("APIKey");
    // One check after the three reads covers the user object and each member, so a partly filled
    // answer is never returned. The id test below comes second because it needs a value that was
    // really read.
    if (!user.ok()) return std::nullopt;
    if (answer.userId.empty() || answer.userId == "0") {
        QVLOG("sign-in answer without a user id");
        return std::nullopt;
    }
    return answer;
}

void storeSignin(const QVSigninAnswer& answer, const std::string& facebookId, const std::string& name,
                 const std::string& pictureUrl) {
    if (QVGameManager* manager = QVGameManager::sharedManager())
        manager->resetUser(answer.userId, facebookId, name, answer.apiKey, pictureUrl);
}

void storeGuestSignin(const QVSigninAnswer& answer) { storeSignin(answer, "0", answer.name, ""); }
