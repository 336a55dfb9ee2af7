#pragma once
// Every key the game keeps in the engine's key-value store, with the typed read that
// carries its default. Reading through these keeps each default in one place.

#include <string>

namespace QVKeys {

// --- Identity (written by sign-in and the player reset, flushed) ---------------
inline constexpr const char* kUserId = "userid";                 // string, "0" = no account
inline constexpr const char* kApiKey = "apiKey";                 // string, "0" = not signed in
inline constexpr const char* kFacebookId = "facebookid";         // string
inline constexpr const char* kFacebookName = "facebookname";     // string, display name
inline constexpr const char* kFacebookUrl = "facebookUrl";       // string, own picture address
inline constexpr const char* kUserName = "userName";             // string, last guest name (write only)
inline constexpr const char* kAndroidPushId = "androidPushId";   // string, push registration id
inline constexpr const char* kPushDeviceToken = "PushNotificationDeviceToken";  // string
inline constexpr const char* kIsFacebookLoggedIn = "isFacebookLoggedIn";        // bool, read by the host
// --- One-time rewards -------------------------------------------------------------
inline constexpr const char* kIsFBShareUsed = "isFBShareUsed";
inline constexpr const char* kIsTwitterShareUsed = "isTwitterShareUsed";
inline constexpr const char* kIsRateUsShareUsed = "isRateUsShareUsed";
// --- Ads, play state, options -------------------------------------------------------
inline constexpr const char* kInterstitialFreq = "interstitial_freq";  // int
inline constexpr const char* kPausedLevel = "PausedLevel";             // int, -1 = none
// --- Multiplayer turns --------------------------------------------------------------
// JSON array of the finished turns the server has yet to acknowledge (QVGameManager).
inline constexpr const char* kKeptTurns = "keptTurns";
// JSON array of the challenge turns whose correct-answer coins were paid.
inline constexpr const char* kPaidTurnCoins = "paidTurnCoins";
inline constexpr const char* kIsMuted = "isMuted";
inline constexpr const char* kBuildDateString = "BuildDateString";
// --- Multiplayer topics bought ------------------------------------------------------
inline constexpr const char* kIsAddittionTopicPurchased = "isAddittionTopicPurchased";
inline constexpr const char* kIsSubtractionTopicPurchased = "isSubtractionTopicPurchased";
inline constexpr const char* kIsMultiplicationTopicPurchased = "isMultiplicationTopicPurchased";
inline constexpr const char* kIsMorwtopicPurchased = "isMorwtopicPurchased";

// Typed reads with the defaults the game relies on when a key is absent.
std::string userId();             // "0"
std::string apiKey();             // "0"
std::string facebookId();         // ""
std::string facebookName();       // ""
std::string facebookUrl();        // ""
// A fresh random five-digit number ("%05d" of a value below 100000) while none is stored.
std::string androidPushId();
std::string pushNotificationDeviceToken();  // "58206"
bool isFBShareUsed();             // false
bool isTwitterShareUsed();        // false
bool isRateUsShareUsed();         // false
int interstitialFrequency();      // 1
int pausedLevel();                // 0
bool isMuted();                   // false
std::string buildDateString();    // "unknown"
bool isAddittionTopicPurchased();       // false
bool isSubtractionTopicPurchased();     // false
bool isMultiplicationTopicPurchased();  // false
bool isMorwtopicPurchased();            // false

}  // namespace QVKeys
