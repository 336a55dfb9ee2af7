/*
 * Gives typed access to the saved settings, pairing each key with the value to use when it is
 * absent. Every read goes to the engine's store at the time of the call and nothing is cached
 * here, so a value written elsewhere shows up in the next read.
 */
#include "Classes/QVKeys.h"

#include <cstdio>
#include <cstdlib>

#include "services/KeyValueStore.h"

namespace QVKeys {

namespace {
kite::KeyValueStore* store() { return kite::KeyValueStore::get(); }
}  // namespace

std::string userId() { return store()->getString(kUserId, "0"); }
std::string apiKey() { return store()->getString(kApiKey, "0"); }
std::string facebookId() { return store()->getString(kFacebookId, ""); }
std::string facebookName() { return store()->getString(kFacebookName, ""); }
std::string facebookUrl() { return store()->getString(kFacebookUrl, ""); }

std::string androidPushId() {
    // The fallback is made up on the spot, so presence is tested first. The remainder lies between
    // 0 and 99999 and is padded to five digits, so 42 becomes "00042". The number is not stored:
    // two calls without a registration id can return different numbers.
    if (store()->has(kAndroidPushId)) return store()->getString(kAndroidPushId);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(lrand48() % 100000));
    return digits;
}

std::string pushNotificationDeviceToken() { return store()->getString(kPushDeviceToken, "58206"); }
bool isFBShareUsed() { return store()->getBool(kIsFBShareUsed, false); }
bool isTwitterShareUsed() { return store()->getBool(kIsTwitterShareUsed, false); }
bool isRateUsShareUsed() { return store()->getBool(kIsRateUsShareUsed, false); }
int interstitialFrequency() { return store()->getInt(kInterstitialFreq, 1); }
int pausedLevel() { return store()->getInt(kPausedLevel, 0); }
bool isMuted() { return store()->getBool(kIsMuted, false); }
std::string buildDateString() { return store()->getString(kBuildDateString, "unknown"); }
bool isAddittionTopicPurchased() { return store()->getBool(kIsAddittionTopicPurchased, false); }
bool isSubtractionTopicPurchased() { return store()->getBool(kIsSubtractionTopicPurchased, false); }
bool isMultiplicationTopicPurchased() { return store()->getBool(kIsMultiplicationTopicPurchased, false); }
bool isMorwtopicPurchased() { return store()->getBool(kIsMorwtopicPurchased, false); }

}  // namespace QVKeys
