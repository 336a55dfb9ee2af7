// savesingleplayerdetails, getsingleplayerranking1, getmultiplayerranking.
//
// Periods are whole UTC days counted back from today: "daily" is today, "weekly" the last
// seven days, "monthly" the last thirty, "" all time. A player is in a single-player period
// when their best total was raised in it; the multiplayer value is the games won in it.

#include "Protocol/Messages.h"
#include "Server/Clock.h"
#include "Server/Text.h"
#include "Server/api/Api.h"
#include "Server/api/Checks.h"
#include "Server/api/Json.h"
#include "Server/store/Store.h"

namespace qvs {

namespace {

// 16 chapters x 10 levels x 10 questions x 250 points.
constexpr std::int64_t kMaxSingleTotal = 400000;
constexpr int kDefaultRows = 100;
constexpr int kMaxRows = 100;
constexpr std::size_t kMaxFriends = 5001;  // 5,000 friends (Facebook's most) and the player

// Puts the first second of the period into since. An unknown filter returns false and leaves since
// untouched.
bool periodStart(std::string_view filter, Time now, Time& since) {
    // The remainder is the seconds since midnight UTC. With now = 1000000 it is 49600, so today =
    // 950400, and "weekly" gives 950400 - 518400 = 432000. Today counts as one of the seven days,
    // hence 6 below.
    Time today = now - now % 86400;
    if (filter.empty()) since = 0;
    else if (filter == "daily") since = today;
    else if (filter == "weekly") since = today - 6 * 86400;
    else if (filter == "monthly") since = today - 29 * 86400;
    else return false;
    return true;
}

}  // namespace

void Api::savesingleplayerdetails(Call& c) {
    auto score = parseInt(c.value("score"));
    if (!score || *score < 0 || *score > kMaxSingleTotal) {
        fail(c, 400, "score is not a possible total");
        return;
    }
    if (ops::saveSingleScore(*d_.store, c.userId, *score, c.now) != ops::Result::Ok) {
        fail(c, 503, "storage unavailable");
        return;
    }
    msgOnly(c, "Score saved");
}

void Api::getsingleplayerranking1(Call& c) { ranking(c, false); }
void Api::getmultiplayerranking(Call& c) { ranking(c, true); }

void Api::ranking(Call& c, bool multiplayer) {
    Time since = 0;
    if (!periodStart(c.value("filter"), c.now, since)) {
        fail(c, 400, "filter must be daily, weekly, monthly or empty");
        return;
    }
    if (c.value("country").size() > 64) {
        fail(c, 400, "country is too long");
        return;
    }
    int limit = kDefaultRows;
    if (!c.value("limit").empty()) {
        auto n = parseInt(c.value("limit"));
        if (!n || *n < 1 || *n > kMaxRows) {
            fail(c, 400, "limit must be 1 to 100");
            return;
        }
        limit = static_cast<int>(*n);
    }
    auto ids = splitList(c.value("facebookIds"));
    if (ids.size() > kMaxFriends) {
        fail(c, 400, "too many Facebook ids");
        return;
    }
    std::vector<std::string> friends;
    for (auto id : ids) {
        if (id == "0") continue;  // a guest's own "Facebook id"
        if (!isFacebookId(id)) {
            fail(c, 400, "facebookIds holds something that is not a Facebook id");
            return;
        }
        friends.emplace_back(id);
    }
    std::vector<RankRow> rows;
    bool restricted = !ids.empty();
    if (restricted) {
        std::vector<Id> among;
        for (const auto& u : d_.store->usersByFacebookIds(friends)) among.push_back(u.id);
        if (!among.empty())
            rows = multiplayer ? d_.store->multiRanking(since, among, limit, c.userId)
                               : d_.store->singleRanking(since, among, limit, c.userId);
    } else {
        rows = multiplayer ? d_.store->multiRanking(since, {}, limit, c.userId)
                           : d_.store->singleRanking(since, {}, limit, c.userId);
    }
    Json j;
    j.begin();
    j.member("msg", rows.empty() ? protocol::kMsgNoRanking : std::string_view("Success"));
    j.key("users").beginArray();
    for (const auto& r : rows) {
        j.begin();
        j.member("userId", r.userId);
        j.member("rank", r.rank);
        j.member("name", r.name);
        j.member(multiplayer ? "totalWins" : "score", r.value);
        j.end();
    }
    j.endArray().end();
    json(c, 200, j.take());
}

}  // namespace qvs
