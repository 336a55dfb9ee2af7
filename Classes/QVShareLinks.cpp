/*
 * Builds the web addresses for sharing and for the maker's site as plain strings, with the bases
 * taken from QVSettings at each call, so an override applies to the next address built.
 */
#include "Classes/QVShareLinks.h"

#include "Protocol/Services.h"
#include "Classes/QVSettings.h"

namespace QVShareLinks {

namespace {

// For feed "FB" and score 120, the score share ends in "&feed=FB&source=android&score=120"; the
// score goes last because the callers append it.
std::string shareAddress(const char* appId, const std::string& feed) {
    return QVSettings::get()->getShareService() + protocol::kSharePath + "?appID=" + appId + "&feed=" + feed +
           "&source=android";
}

}  // namespace

std::string gameShareAddress(const std::string& feed) { return shareAddress(kGameAppId, feed); }

std::string scoreShareAddress(const std::string& feed, int score) {
    return shareAddress(kScoreAppId, feed) + "&score=" + std::to_string(score);
}

std::string medalShareAddress(const std::string& feed, int score) {
    return shareAddress(kMedalAppId, feed) + "&score=" + std::to_string(score);
}

std::string moreGamesAddress() {
    return QVSettings::get()->getMakerSite() +
           "?utm_source=game&utm_medium=quorvix_quest_android&utm_campaign=android_more_games";
}

}  // namespace QVShareLinks
