#pragma once
// Addresses the game opens through the host to share a result or show the maker's other
// games. Every share address is the share-link service's base followed by
// "/appsharer/index.php?appID=<app>&feed=<feed>&source=android", and "&score=<n>" for the
// score and medal shares.

#include <string>

namespace QVShareLinks {

inline constexpr const char* kFacebookFeed = "FB";
inline constexpr const char* kTwitterFeed = "Tweet";
inline constexpr const char* kGameAppId = "com.quibbix.quorvixquest";
inline constexpr const char* kScoreAppId = "com.quibbix.quorvixquest.score";
inline constexpr const char* kMedalAppId = "com.quibbix.quorvixquest.medal";

// The game itself (free coins, options).
std::string gameShareAddress(const std::string& feed);
// A level's score (level-completed screen).
std::string scoreShareAddress(const std::string& feed, int score);
// A cleared chapter (chapter-completed screen).
std::string medalShareAddress(const std::string& feed, int score);
// The maker's web site with the more-games campaign query.
std::string moreGamesAddress();

}  // namespace QVShareLinks
