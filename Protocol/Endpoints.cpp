/*
 * Holds the request forms as compile-time data and answers lookups on them. Small parameter arrays
 * come first and the table rows refer to them by span; both live for the whole program, so the
 * pointers, references and spans handed out stay valid. The lookup by id goes straight to its row,
 * while the others scan by endpoint name from the top, so row order decides which of several
 * matching forms wins. Two compile-time checks tie the rows to the enum, which lets the id lookup
 * index without a test.
 */
#include "Protocol/Endpoints.h"

#include <array>

namespace protocol {

namespace {

constexpr bool P = false;  // sent as it is
constexpr bool E = true;   // urlencoded
// Fills the third field of Param. requiredCount drops optional parameters only from the end of a
// list, so one placed before a required parameter would still count as required.
constexpr bool O = true;   // optional (last only)

constexpr Param kSigninGuestAndroid[] = {{"userId", P}, {"facebookId", P}, {"gender", P},
                                         {"name", P},   {"facebookThumbnail", P}, {"androidPushId", P}};
// Differs from the Android list in the last name alone; that sixth name is how matchEndpoint tells
// the two guest forms apart.
constexpr Param kSigninGuestIos[] = {{"userId", P}, {"facebookId", P}, {"gender", P},
                                     {"name", P},   {"facebookThumbnail", P}, {"iosPushId", P}};
// The provider's access token follows the profile pairs: it proves the Facebook id.
constexpr Param kSigninFacebook[] = {{"userId", P}, {"facebookId", P},        {"name", E},       {"gender", P},
                                     {"facebookThumbnail", E}, {"androidPushId", P}, {"accessToken", E}};
constexpr Param kSignout[] = {{"APIKey", P}};
constexpr Param kGetgames[] = {{"APIKey", P}, {"challengeId", P}};
constexpr Param kDiscard[] = {{"APIKey", P}, {"challengeId", P}, {"opponentUserId", P}};
// Same names as kDiscard, but two values are encoded. matchEndpoint compares names only, so both
// forms resolve to the Discardchallenge row.
constexpr Param kDiscardList[] = {{"APIKey", P}, {"challengeId", E}, {"opponentUserId", E}};
constexpr Param kGetrandomuser[] = {{"APIKey", P}, {"gender", P}};
constexpr Param kGetquestions[] = {{"APIKey", P}, {"categoryId", P}, {"difficultyId", P}, {"noOfQuestions", P}};
constexpr Param kSubmitNew[] = {{"APIKey", P},     {"challengeId", P}, {"opponentUserId", P}, {"turnId", P},
                                {"difficultyId", E}, {"categoryId", P},  {"gameConfig", E},     {"userConfig", E},
                                {"score", P},       {"wonBy", P},       {"status", P},
                                // The client's id of a finished turn, so that a turn sent again
                                // after a lost answer is known as the same turn.
                                {"turnUid", P, O}};
// These eleven names equal the first eleven of kSubmitNew, so matchEndpoint gives the
// SubmitchallengeNew row for this form too. When building, the differences are the encoded
// categoryId and the absent turnUid.
constexpr Param kSubmitNewFriend[] = {{"APIKey", P},     {"challengeId", P}, {"opponentUserId", P}, {"turnId", P},
                                      {"difficultyId", E}, {"categoryId", E},  {"gameConfig", E},     {"userConfig", E},
                                      {"score", P},       {"wonBy", P},       {"status", P}};
// Here score follows categoryId, where kSubmitNew has gameConfig. That seventh name separates an
// answer from a new challenge, so reordering either list can change which row matches.
constexpr Param kSubmitAnswer[] = {{"APIKey", P},     {"challengeId", P}, {"opponentUserId", P}, {"turnId", P},
                                   {"difficultyId", E}, {"categoryId", P},  {"score", P},          {"wonBy", P},
                                   {"status", P},       {"gameConfig", E},  {"userConfig", E},
                                   {"turnUid", P, O}};
constexpr Param kPoke[] = {{"APIKey", P}, {"pokeUserId", P}, {"msg", E}};
constexpr Param kPokeLimit[] = {{"APIKey", P}, {"pokeUserId", P}, {"msg", E}, {"limit", P}};
constexpr Param kGetchallenge[] = {{"APIKey", P}, {"challengeId", P}};
constexpr Param kPlaychallenge[] = {{"APIKey", P}, {"challengeId", P}, {"opponentUserId", P}};
constexpr Param kGetfacebookusers[] = {{"APIKey", P}, {"facebookId", P}};
// The key is second on the wire because pairs are joined in list order; KeyPlace::Second in the
// row only records that.
constexpr Param kGetfacebookuserdetails[] = {{"facebookId", P}, {"APIKey", P}};
constexpr Param kRanking[] = {{"APIKey", P}, {"facebookIds", P}, {"country", P}, {"filter", P}};
// Shared by the single player row with "limit" and the multiplayer row, so an edit here changes
// both forms.
constexpr Param kRankingLimit[] = {{"APIKey", P}, {"facebookIds", P}, {"country", P}, {"filter", P}, {"limit", P}};
constexpr Param kSavesingle[] = {{"APIKey", P}, {"score", P}};

using M = Method;
using K = KeyPlace;
using T = TagKind;
using I = EndpointId;

// buildRequest tests the key column for Address alone. For First and Second the place of the pair
// comes from the parameter list, so column and list must be kept in agreement. The empty tags
// belong to rows whose TagKind does not read the tag.
constexpr std::array kEndpoints = {
    Endpoint{I::SigninGuestAndroid, "signin", "guest android", M::Get, K::None, T::Text, kTagDefault, kSigninGuestAndroid},
    Endpoint{I::SigninGuestIos, "signin", "guest ios", M::Get, K::None, T::Text, kTagDefault, kSigninGuestIos},
    Endpoint{I::SigninFacebook, "signin", "facebook", M::Get, K::None, T::Text, kTagDefault, kSigninFacebook},
    Endpoint{I::Signout, "signout", "", M::Get, K::First, T::Text, kTagDefault, kSignout},
    Endpoint{I::Getgames, "getgames", "", M::Get, K::First, T::Text, kTagDefault, kGetgames},
    Endpoint{I::Discardchallenge, "discardchallenge", "stale", M::Get, K::First, T::Text, kTagDefault, kDiscard},
    Endpoint{I::DiscardchallengeList, "discardchallenge", "games list", M::Get, K::First, T::Text, kTagDefault,
             kDiscardList},
    Endpoint{I::Getrandomuser, "getrandomuser", "", M::Get, K::First, T::Text, kTagRandomPlayer, kGetrandomuser},
    Endpoint{I::Getquestions, "getquestions", "", M::Get, K::First, T::Text, kTagRandomPlayer, kGetquestions},
    Endpoint{I::SubmitchallengeNew, "submitchallenge", "new", M::Post, K::First, T::None, "", kSubmitNew},
    Endpoint{I::SubmitchallengeNewFriend, "submitchallenge", "new friend", M::Post, K::First, T::None, "",
             kSubmitNewFriend},
    Endpoint{I::SubmitchallengeAnswer, "submitchallenge", "answer", M::Post, K::First, T::Text, kTagDefault,
             kSubmitAnswer},
    Endpoint{I::Poke, "poke", "", M::Get, K::First, T::Text, kTagDefault, kPoke},
    Endpoint{I::PokeLimit, "poke", "limit", M::Get, K::First, T::Text, kTagDefault, kPokeLimit},
    Endpoint{I::Getchallenge, "getchallenge", "", M::Get, K::First, T::Text, kTagDefault, kGetchallenge},
    Endpoint{I::Playchallenge, "playchallenge", "", M::Get, K::First, T::Text, kTagDefault, kPlaychallenge},
    Endpoint{I::Getfacebookusers, "getfacebookusers", "", M::Post, K::Address, T::Text, kTagDefault,
             kGetfacebookusers},
    Endpoint{I::Getfacebookuserdetails, "getfacebookuserdetails", "", M::Get, K::Second, T::RequestNumber, "",
             kGetfacebookuserdetails},
    Endpoint{I::Getsingleplayerranking1, "getsingleplayerranking1", "", M::Get, K::First, T::Text, kTagDefault,
             kRanking},
    Endpoint{I::Getsingleplayerranking1Limit, "getsingleplayerranking1", "limit", M::Get, K::First, T::Text,
             kTagDefault, kRankingLimit},
    Endpoint{I::Getmultiplayerranking, "getmultiplayerranking", "", M::Get, K::First, T::Text, kTagDefault,
             kRankingLimit},
    Endpoint{I::Savesingleplayerdetails, "savesingleplayerdetails", "", M::Get, K::First, T::Text, kTagDefault,
             kSavesingle},
};

// The table is indexed by EndpointId: a row out of place would send the wrong form.
constexpr bool rowsInIdOrder() {
    for (std::size_t i = 0; i < kEndpoints.size(); ++i)
        if (static_cast<std::size_t>(kEndpoints[i].id) != i) return false;
    return true;
}
static_assert(rowsInIdOrder());
// Together with the order check this proves that every id up to the named one has a row. An
// enumerator added after it must take its place here and get a row, or endpoint() would index past
// the table.
static_assert(kEndpoints.size() == static_cast<std::size_t>(EndpointId::Savesingleplayerdetails) + 1);

}  // namespace

std::size_t Endpoint::indexOf(std::string_view n) const {
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].name == n) return i;
    return npos;
}

std::size_t Endpoint::requiredCount() const {
    // Counts back from the end: kSubmitNew has twelve parameters and only turnUid is optional,
    // which gives 11. An empty list gives 0.
    std::size_t n = params.size();
    while (n > 0 && params[n - 1].optional) --n;
    return n;
}

std::span<const Endpoint> endpoints() {
    return kEndpoints;
}

const Endpoint& endpoint(EndpointId id) {
    // There is no range check, so id must be a real enumerator and not a number cast from input.
    return kEndpoints[static_cast<std::size_t>(id)];
}

// When a name has several forms, the one with the lowest id is returned: "signin" gives the
// Android guest row.
const Endpoint* findEndpoint(std::string_view name) {
    for (const Endpoint& e : kEndpoints)
        if (e.name == name) return &e;
    return nullptr;
}

std::vector<const Endpoint*> variantsOf(std::string_view name) {
    std::vector<const Endpoint*> out;
    for (const Endpoint& e : kEndpoints)
        if (e.name == name) out.push_back(&e);
    return out;
}

const Endpoint* matchEndpoint(std::string_view name, std::span<const std::string_view> names) {
    for (const Endpoint& e : kEndpoints) {
        // The count test also bounds the index below, since names is then no longer than e.params.
        // Three names for "poke" fit the plain row; four are too many for it, and the scan goes on
        // to the limit row.
        if (e.name != name || names.size() < e.requiredCount() || names.size() > e.params.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < names.size() && same; ++i) same = e.params[i].name == names[i];
        if (same) return &e;
    }
    return nullptr;
}

}  // namespace protocol
