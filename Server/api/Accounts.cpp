// signin, signout, getrandomuser, getfacebookusers, getfacebookuserdetails.

#include <cstdio>
#include <random>

#include "Protocol/Messages.h"
#include "Server/Clock.h"
#include "Server/Config.h"
#include "Server/Crypto.h"
#include "Server/Log.h"
#include "Server/PeerKey.h"
#include "Server/Text.h"
#include "Server/api/Api.h"
#include "Server/api/Checks.h"
#include "Server/api/Json.h"
#include "Server/bots/Bots.h"
#include "Server/game/Rules.h"
#include "Server/store/Store.h"

namespace qvs {

namespace {

constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxPicture = 512;
constexpr std::size_t kMaxPushId = 256;
constexpr std::size_t kMaxGender = 16;
constexpr std::size_t kMaxFacebookIds = 5000;
constexpr int kRecentLooked = 200;        // recent players looked at for a random opponent
constexpr std::size_t kRandomPool = 50;   // of whom the most recent free ones are drawn from

// One generator per thread, seeded at its first use, so requests on different threads need no
// lock.
std::mt19937_64& rng() {
    thread_local std::mt19937_64 g(randomSeed());
    return g;
}

std::string guestName() {
    char name[16];
    // Padded to six digits, so 42 gives "Guest_000042". Nothing here checks that the name is free,
    // so two guests may share one.
    std::snprintf(name, sizeof name, "Guest_%06d", static_cast<int>(rng()() % 1000000));
    return name;
}

}  // namespace

// A non-null apiKey means the answer goes to the user in question: it adds the key and the
// Facebook id, with "0" for a guest. For any other reader pass null and both are left out. The
// caller must have opened the enclosing object.
void Api::writeUser(Json& j, const User& u, const std::string* apiKey) const {
    j.key("user").begin();
    j.member("userId", u.id);
    j.member("name", u.name);
    if (apiKey) j.member("APIKey", *apiKey);
    j.member("facebookThumbnail", pictureOf(u));
    if (apiKey) j.member("facebookId", u.facebookId.empty() ? std::string_view("0") : std::string_view(u.facebookId));
    j.end();
}

// Works from cheap to costly: rate limit, sizes and shapes, the provider's check, name and picture
// rules, and only then a key and the store. Each refusal returns at once, so no account is touched
// before every check has passed.
void Api::signin(Call& c) {
    // Per address (an IPv6 /64 as one), before anything else (a provider's token check included).
    if (!withinRate(c, "signin:" + peerKey(c.req.remote), d_.config->signinRate)) return;
    std::string_view facebookId = c.value("facebookId");
    NewAccount a;
    a.name = std::string(c.value("name"));
    a.gender = std::string(c.value("gender"));
    a.thumbnail = std::string(c.value("facebookThumbnail"));
    // The Android id wins when the call has that field; the iOS one is read only without it.
    a.pushId = std::string(c.has("androidPushId") ? c.value("androidPushId") : c.value("iosPushId"));
    // "0" counts as no id because writeUser() sends it for a guest, so a client may send back what
    // it was given.
    bool guest = facebookId.empty() || facebookId == "0";
    // These limits count bytes, not characters. The userId is only measured here; the rest of the
    // sign-in does not use it.
    if (c.value("userId").size() > kMaxName || a.name.size() > kMaxName || a.gender.size() > kMaxGender ||
        a.pushId.size() > kMaxPushId) {
        fail(c, 400, "a sign-in value is too long");
        return;
    }
    if (a.thumbnail.size() > kMaxPicture || !isPictureAddress(a.thumbnail)) {
        fail(c, 400, "facebookThumbnail must be an http or https address");
        return;
    }
    if (!guest && !isFacebookId(facebookId)) {
        fail(c, 400, "facebookId is not a Facebook id");
        return;
    }
    // Only a name that was sent empty is caught here, before the provider is asked; one that
    // becomes empty by cleaning is caught further down.
    if (a.name.empty()) {
        if (!guest) {
            fail(c, 400, "a Facebook sign-in needs a name");
            return;
        }
        a.name = guestName();
    }
    if (!guest) {
        // The Facebook id is a claim; only the provider's token proves it. Without a
        // verifier nothing does, and the sign-in is refused.
        FacebookVerdict v = d_.facebook ? d_.facebook->verify({facebookId, a.name, c.value("accessToken")}, c.now)
                                        : FacebookVerdict::Refused;
        // Kept apart from a refusal: 503 says that the check could not be made, 403 that it was
        // made and failed.
        if (v == FacebookVerdict::Unavailable) {
            fail(c, 503, "the Facebook sign-in cannot be checked now");
            return;
        }
        if (v != FacebookVerdict::Verified) {
            log::warn("facebook_signin_refused", {{"reason", c.has("accessToken") ? "token not valid" : "no token"}});
            fail(c, 403, "the Facebook sign-in was not proved");
            return;
        }
    }
    // What others are shown: proved (or chosen) as sent, stored as it reads.
    a.name = displayName(a.name);
    // Cleaning may have emptied the name, for instance one of zero-width spaces only, or made it
    // equal to a bot's, so both tests run on the cleaned text. A guest just gets a new generated
    // name, while a Facebook sign-in is refused.
    if (guest) {
        a.thumbnail.clear();  // a guest has the generated avatar only
        if (a.name.empty() || Bots::isBotName(a.name)) a.name = guestName();
    } else if (a.name.empty()) {
        fail(c, 400, "a Facebook sign-in needs a name");
        return;
    } else if (Bots::isBotName(a.name)) {
        fail(c, 400, "that name is a bot's");
        return;
    } else if (!rules::pictureAllowed(a.thumbnail, d_.config->pictureHosts, d_.publicBase)) {
        // Every player shown it fetches the picture: one elsewhere is not kept, and the player
        // has the generated avatar. The sign-in itself goes on.
        log::warn("picture_refused", {{"user_kind", "facebook"}, {"note", "not on a --picture-hosts host"}});
        a.thumbnail.clear();
    }
    // Made only once all checks have passed. The store gets its SHA-256, and the key itself leaves
    // in this answer alone, so a client that loses it has to sign in again.
    std::string key = newApiKey();
    if (key.empty()) {
        fail(c, 503, "no random key available");
        return;
    }
    User u;
    ops::Result s;
    if (guest) {
        s = ops::createAccount(*d_.store, a, sha256Hex(key), c.now, u);
    } else {
        // Set only after the verdict, so an unproved id does not reach the store.
        a.facebookId = std::string(facebookId);
        s = ops::signinFacebook(*d_.store, a, sha256Hex(key), c.now, u);
    }
    if (s != ops::Result::Ok) {
        fail(c, 503, "storage unavailable");
        return;
    }
    log::info("signin", {{"user", static_cast<long long>(u.id)}, {"kind", guest ? "guest" : "facebook"}});
    Json j;
    j.begin().member("msg", "Login successful");
    // u was filled in by the store operation above, so the id and name sent are those of the
    // account, not of the request.
    writeUser(j, u, &key);
    j.end();
    json(c, 200, j.take());
}

void Api::signout(Call& c) {
    std::string_view key = c.value("APIKey");
    // A key of the wrong shape is neither hashed nor looked up, and gets the same 401 as an
    // unknown one.
    ops::Result s = isHex32(key) ? ops::signout(*d_.store, sha256Hex(key)) : ops::Result::NotFound;
    if (s == ops::Result::NotFound) {
        msgOnly(c, protocol::kMsgInvalidApiKey, 401);
        return;
    }
    if (s != ops::Result::Ok) {
        fail(c, 503, "storage unavailable");
        return;
    }
    msgOnly(c, "Logout successful");
}

void Api::getrandomuser(Call& c) {
    std::string_view gender = c.value("gender");
    if (gender.size() > kMaxGender) {
        fail(c, 400, "gender is too long");
        return;
    }
    auto me = d_.store->user(c.userId);
    // The caller's own account is expected to exist at this point, so not getting it is answered
    // as a storage failure rather than as an unknown user.
    if (!me) {
        fail(c, 503, "storage unavailable");
        return;
    }
    // The candidates are at most 200 players active since now minus the window (604800 seconds by
    // default), plus the bots. The caller's unfinished opponents go in as well, so that the rules
    // can weigh them.
    std::vector<User> pool =
        rules::opponentsFor(*me, d_.store->recentPlayers(c.now - d_.config->recentWindow, kRecentLooked), d_.store->bots(),
                            d_.store->unfinishedOpponents(c.userId, kPlayerOut), gender);
    // This cut relies on the order opponentsFor() returns; shuffling the pool earlier would change
    // who can be drawn.
    if (pool.size() > kRandomPool) pool.resize(kRandomPool);  // the most recently active
    // Must come before the draw: with an empty pool, size() - 1 would wrap round to the largest
    // size_t.
    if (pool.empty()) {
        msgOnly(c, protocol::kMsgNoUserExists);
        return;
    }
    // Both ends are included, so a pool of 50 draws an index from 0 to 49.
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    const User& u = pool[pick(rng())];
    Json j;
    j.begin().member("msg", "Success");
    writeUser(j, u, nullptr);
    j.end();
    json(c, 200, j.take());
}

void Api::getfacebookusers(Call& c) {
    auto ids = splitList(c.value("facebookId"));
    // The length is tested before any id is looked at, and one malformed id then refuses the whole
    // list, so the store sees well-formed ids only.
    if (ids.size() > kMaxFacebookIds) {
        fail(c, 400, "too many Facebook ids");
        return;
    }
    std::vector<std::string> asked;
    for (auto id : ids) {
        if (!isFacebookId(id)) {
            fail(c, 400, "facebookId holds something that is not a Facebook id");
            return;
        }
        asked.emplace_back(id);
    }
    Json j;
    j.begin().member("msg", "Success").key("facebookIds").beginArray();
    // Lists the ids of the users the store returned, not those asked for, so the client has to
    // match by value and not by position.
    for (const auto& u : d_.store->usersByFacebookIds(asked)) j.str(u.facebookId);
    j.endArray().end();
    json(c, 200, j.take());
}

void Api::getfacebookuserdetails(Call& c) {
    std::string_view id = c.value("facebookId");
    if (!isFacebookId(id)) {
        fail(c, 400, "facebookId is not a Facebook id");
        return;
    }
    auto u = d_.store->userByFacebookId(std::string(id));
    // Unlike a malformed id, an unknown one is not answered through fail() but with a message the
    // client can recognise.
    if (!u) {
        msgOnly(c, protocol::kMsgFacebookUserNotExists);
        return;
    }
    Json j;
    j.begin().member("msg", "Success");
    // Null, since the caller is asking about someone else: neither the key nor the Facebook id is
    // written.
    writeUser(j, *u, nullptr);
    j.end();
    json(c, 200, j.take());
}

}  // namespace qvs
