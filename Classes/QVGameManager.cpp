// QVGameManager: its life, the identity getters, the coin balance, the init service's
// interstitial frequency and the click sound. The other concerns have files of their own
// (QVGameManagerProgress.cpp, QVGameManagerQuestions.cpp; the list is in the header).

#include "Classes/QVGameManager.h"

#include "Protocol/Services.h"
#include <rapidjson/document.h>

#include <climits>
#include <cmath>

#include "Android/CommonUtils.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVSettings.h"
#include "services/Audio.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

namespace {
// Holds the reference that new gave the manager; purgeSharedManager gives it back.
QVGameManager* g_shared = nullptr;
}  // namespace

// ---- Life --------------------------------------------------------------------

QVGameManager* QVGameManager::sharedManager() {
    if (!g_shared) {
        auto* manager = new QVGameManager();
        // Published before init so that anything init reaches finds this instance.
        g_shared = manager;
        if (!manager->init()) {
            // Cleared before the release, so nothing can pick up the failed instance, and the next
            // call tries again with a new one.
            g_shared = nullptr;
            manager->release();
        }
    }
    return g_shared;
}

void QVGameManager::purgeSharedManager() {
    QVGameManager* manager = g_shared;
    // Cleared first, so code reached from the destructor does not find the dying manager. The
    // release drops this one reference; an object retained elsewhere lives on until its holders
    // let go.
    g_shared = nullptr;
    if (manager) manager->release();
}

QVGameManager* QVGameManager::sharedManagerIfExists() { return g_shared; }

QVGameManager::QVGameManager() = default;

QVGameManager::~QVGameManager() {
    // After a purge a new manager may already be shared while the old one is still held somewhere;
    // the comparison keeps the late destructor from clearing the new pointer.
    if (g_shared == this) g_shared = nullptr;
}

bool QVGameManager::init() {
    // The defaults must come first because the progress file is laid over them. The frequency
    // request is only sent here; its answer arrives later and init does not wait for it.
    initChapterArray();
    reLoadLevelData();
    reloadFrdList();
    checkInterstitialfreq();
    return true;
}

// ---- Identity ----------------------------------------------------------------

std::string QVGameManager::getUserUUid() { return QVKeys::userId(); }
std::string QVGameManager::getAPIKey() { return QVKeys::apiKey(); }
std::string QVGameManager::getUserName() { return QVKeys::facebookName(); }
std::string QVGameManager::getfacebookUserId() { return QVKeys::facebookId(); }

// ---- Coins -------------------------------------------------------------------

std::string QVGameManager::coinPurchaseEventName(int amount) const {
    std::string label;
    // The amount picks the price text and the mode adds the ending: 1000 in single player gives
    // "Buy 1000 Coins - $0.99 - Single Player". fromOptions is tested before the mode, so it wins
    // in both.
    switch (amount) {
        case 1000: label = "Buy 1000 Coins - $0.99"; break;
        case 2500: label = "Buy 2500 Coins - $1.99"; break;
        case 5000: label = "Buy 5000 Coins - $2.99"; break;
        case 10000: label = "Buy 10000 Coins - $4.99"; break;
        default: break;
    }
    if (fromOptions) return label + " - Options";
    if (!isMultiplayer) return label + " - Single Player";
    return label + " - MultiPlayer";
}

void QVGameManager::updateCoinsCount(int amount) {
    if (!logCoinPurchases) return;  // the shop does not accept credits now: dropped
    creditCoins(amount);
    logFlurryEvent(coinPurchaseEventName(amount));
}

void QVGameManager::creditCoins(int amount) {
    // withholdCredits_ is set while a turn whose coins were already paid is judged again, so the
    // replay leaves the balance alone.
    if (amount <= 0 || withholdCredits_) return;
    int sum = 0;
    // The builtin reports overflow without the undefined behaviour of a plain signed addition:
    // INT_MAX - 10 plus 50 ends at INT_MAX.
    if (__builtin_add_overflow(coins, amount, &sum)) sum = INT_MAX;
    coins = sum;
}

bool QVGameManager::spendCoins(int amount) {
    // A negative amount is refused because subtracting it would add coins. With 100 coins,
    // spending 100 succeeds and leaves 0, while 101 changes nothing.
    if (amount < 0 || coins < amount) return false;
    coins -= amount;
    return true;
}

// ---- Interstitial frequency ----------------------------------------------------

void QVGameManager::checkInterstitialfreq() {
    auto* request = kite::HttpRequest::create();
    request->setUrl(QVSettings::get()->getInitService() + protocol::kInitPath + protocol::kInitQuery);
    request->setMethod(kite::HttpRequest::Method::Get);
    request->setTag("GET test2");
    request->setResponseCallback(this, kite::httpHandler(&QVGameManager::oncheckInterstitialfreq));
    kite::HttpClient::get()->send(request);
}

void QVGameManager::oncheckInterstitialfreq(kite::Object* node, kite::HttpResponse* response) {
    // The null allocator makes the document create its own; 1024 is the starting capacity of the
    // parser's stack.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(node, response, document);
    // The type is tested before each member lookup, since RapidJSON asserts when FindMember is
    // called on something that is not an object. Any early return leaves the stored frequency as
    // it was.
    if (!document.IsObject()) return;
    auto result = document.FindMember("result");
    if (result == document.MemberEnd() || !result->value.IsObject()) return;
    auto freq = result->value.FindMember("interstitial_freq");
    if (freq == result->value.MemberEnd() || !freq->value.IsNumber()) return;

    const rapidjson::Value& v = freq->value;
    int value = 0;
    // Tested first, so the next branch sees just integers outside the int range: 3000000000
    // becomes INT_MAX and -3000000000 becomes INT_MIN.
    if (v.IsInt()) {
        value = v.GetInt();
    } else if (v.IsInt64() || v.IsUint64()) {
        // Beyond int: the nearest int says the same thing (never / every time).
        value = (v.IsInt64() && v.GetInt64() < 0) ? INT_MIN : INT_MAX;
    } else {
        double d = v.GetDouble();
        if (!std::isfinite(d)) return;
        // The limits are checked before the cast because converting an out-of-range double to int
        // is undefined. In range the fraction is cut off: 2.9 is stored as 2.
        value = d >= static_cast<double>(INT_MAX) ? INT_MAX
                : d <= static_cast<double>(INT_MIN) ? INT_MIN
                                                     : static_cast<int>(d);
    }
    kite::KeyValueStore::get()->setInt(QVKeys::kInterstitialFreq, value);
    QVLOG("interstitial frequency %d", value);
}

// ---- Sound -------------------------------------------------------------------

void QVGameManager::playButtonClickSound() { kite::Audio::get()->playEffect("Button.ogg"); }

QVGameManager::PlayerNotices& QVGameManager::playerNotices() {
    // Made on the first call and kept apart from the manager, so the hooks stay filled when
    // sign-out replaces the instance.
    static PlayerNotices notices;
    return notices;
}
