// Every request form as the client puts it on the wire, byte for byte, and the server's
// reading of the same bytes.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Protocol/Endpoints.h"
#include "Protocol/Query.h"

namespace {

using protocol::EndpointId;
using protocol::Method;

// The space, quotes, brackets and above all the "&" make this value depend on encoding: sent raw,
// the "&" would end the gameConfig pair in the middle of the question.
constexpr const char* kGameConfig = R"({"Questions":[{"question":"1 & 2","ImagePath":""}]})";
// The same text with each byte other than a letter or digit as "%" and two lowercase hex digits. A
// space is "%20", not "+".
constexpr const char* kGameConfigEncoded =
    "%7b%22Questions%22%3a%5b%7b%22question%22%3a%221%20%26%202%22%2c%22ImagePath%22%3a%22%22%7d%5d%7d";

// One row of the table: what goes into buildRequest and what must come out. The values stand in
// the order of the endpoint's params, because the parsing test compares values[i] with params[i]
// by position. Optional pairs at the end may be left out, as turnUid is in the submit rows.
struct RequestCase {
    const char* label;
    EndpointId id;
    std::vector<std::string> values;
    Method method;
    std::string address;  // after the API base
    // Empty for a Get. When the key travels in the address of a Post, the body starts with "&", so
    // that address query and body joined still read as one query.
    std::string body;
    const char* tag;  // null: no tag
    // Shows up only in the tag of Getfacebookuserdetails: the default 0 gives the tag "0", and 17
    // gives "17".
    int requestNumber = 0;
};

// Found by googletest through the argument's namespace, so a failing case prints its label instead
// of a dump of the struct's bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }

// The expected strings are written out by hand, not computed, so a change in the encoder or in a
// param's encoded mark shows up here. Encoding belongs to the form, not to the pair's name:
// categoryId "1,2" stays as it is in SubmitNew but becomes "1%2c2" in SubmitNewFriend. In encoded
// values "_", "-" and "." are escaped too, while "!" stays, and UTF-8 goes byte by byte: the two
// bytes c3 ab become "%c3%ab".
const RequestCase kCases[] = {
    {"SigninGuestAndroid", EndpointId::SigninGuestAndroid, {"", "", "", "Guest_000042", "", "07311"}, Method::Get,
     "signin?userId=&facebookId=&gender=&name=Guest_000042&facebookThumbnail=&androidPushId=07311", "", "GET test2"},
    {"SigninGuestIos", EndpointId::SigninGuestIos, {"", "", "", "Guest_141592", "", "58206"}, Method::Get,
     "signin?userId=&facebookId=&gender=&name=Guest_141592&facebookThumbnail=&iosPushId=58206", "", "GET test2"},
    {"SigninFacebook", EndpointId::SigninFacebook,
     {"", "1000123", "Ada Lovelace", "female", "https://graph.example/p.jpg", "00042", "EAAB+x/y=="}, Method::Get,
     "signin?userId=&facebookId=1000123&name=Ada%20Lovelace&gender=female"
     "&facebookThumbnail=https%3a%2f%2fgraph%2eexample%2fp%2ejpg&androidPushId=00042&accessToken=EAAB%2bx%2fy%3d%3d",
     "", "GET test2"},
    {"Signout", EndpointId::Signout, {"K1"}, Method::Get, "signout?APIKey=K1", "", "GET test2"},
    {"SignoutKeyZero", EndpointId::Signout, {"0"}, Method::Get, "signout?APIKey=0", "", "GET test2"},
    {"Getgames", EndpointId::Getgames, {"K1", ""}, Method::Get, "getgames?APIKey=K1&challengeId=", "", "GET test2"},
    {"GetgamesEmptyKey", EndpointId::Getgames, {"", ""}, Method::Get, "getgames?APIKey=&challengeId=", "",
     "GET test2"},
    {"DiscardStale", EndpointId::Discardchallenge, {"K1", "77", "501"}, Method::Get,
     "discardchallenge?APIKey=K1&challengeId=77&opponentUserId=501", "", "GET test2"},
    {"DiscardFromList", EndpointId::DiscardchallengeList, {"K1", "7-7", "50 1"}, Method::Get,
     "discardchallenge?APIKey=K1&challengeId=7%2d7&opponentUserId=50%201", "", "GET test2"},
    {"Getrandomuser", EndpointId::Getrandomuser, {"K1", "any"}, Method::Get, "getrandomuser?APIKey=K1&gender=any",
     "", "randomplayer"},
    {"GetquestionsMixedBag", EndpointId::Getquestions, {"K1", "1,2,3,4,5,6,7", "2", "6"}, Method::Get,
     "getquestions?APIKey=K1&categoryId=1,2,3,4,5,6,7&difficultyId=2&noOfQuestions=6", "", "randomplayer"},
    {"GetquestionsOneTopic", EndpointId::Getquestions, {"K1", "16", "3", "6"}, Method::Get,
     "getquestions?APIKey=K1&categoryId=16&difficultyId=3&noOfQuestions=6", "", "randomplayer"},
    {"SubmitNew", EndpointId::SubmitchallengeNew, {"K1", "", "501", "501", "2", "1,2", kGameConfig, "", "1200", "", "1"},
     Method::Post, "submitchallenge",
     std::string("APIKey=K1&challengeId=&opponentUserId=501&turnId=501&difficultyId=2&categoryId=1,2&gameConfig=") +
         kGameConfigEncoded + "&userConfig=&score=1200&wonBy=&status=1",
     nullptr},
    {"SubmitNewFriend", EndpointId::SubmitchallengeNewFriend,
     {"K1", "", "502", "502", "1", "1,2", kGameConfig, "", "900", "", "1"}, Method::Post, "submitchallenge",
     std::string("APIKey=K1&challengeId=&opponentUserId=502&turnId=502&difficultyId=1&categoryId=1%2c2&gameConfig=") +
         kGameConfigEncoded + "&userConfig=&score=900&wonBy=&status=1",
     nullptr},
    {"SubmitAnswer", EndpointId::SubmitchallengeAnswer,
     {"K1", "77", "501", "42", "3", "111", "0", "0", "1", kGameConfig, ""}, Method::Post, "submitchallenge",
     std::string("APIKey=K1&challengeId=77&opponentUserId=501&turnId=42&difficultyId=3&categoryId=111&score=0"
                 "&wonBy=0&status=1&gameConfig=") +
         kGameConfigEncoded + "&userConfig=",
     "GET test2"},
    {"PokeChallenged", EndpointId::Poke, {"K1", "501", "Guest_000042 challenged  you"}, Method::Get,
     "poke?APIKey=K1&pokeUserId=501&msg=Guest%5f000042%20challenged%20%20you", "", "GET test2"},
    {"PokeDeclined", EndpointId::Poke, {"K1", "501", "Guest_000042 did not accept your challenge!"}, Method::Get,
     "poke?APIKey=K1&pokeUserId=501&msg=Guest%5f000042%20did%20not%20accept%20your%20challenge!", "", "GET test2"},
    {"PokeWithLimit", EndpointId::PokeLimit, {"K1", "501", "Zo\xc3\xab just poked you !", "60"}, Method::Get,
     "poke?APIKey=K1&pokeUserId=501&msg=Zo%c3%ab%20just%20poked%20you%20!&limit=60", "", "GET test2"},
    {"Getchallenge", EndpointId::Getchallenge, {"K1", "77"}, Method::Get, "getchallenge?APIKey=K1&challengeId=77",
     "", "GET test2"},
    {"GetchallengeNoPrevious", EndpointId::Getchallenge, {"K1", ""}, Method::Get,
     "getchallenge?APIKey=K1&challengeId=", "", "GET test2"},
    {"Playchallenge", EndpointId::Playchallenge, {"K1", "77", "501"}, Method::Get,
     "playchallenge?APIKey=K1&challengeId=77&opponentUserId=501", "", "GET test2"},
    {"Getfacebookusers", EndpointId::Getfacebookusers, {"K1", "11,22,"}, Method::Post, "getfacebookusers?APIKey=K1",
     "&facebookId=11,22,", "GET test2"},
    {"GetfacebookusersNoFriends", EndpointId::Getfacebookusers, {"K1", ""}, Method::Post,
     "getfacebookusers?APIKey=K1", "&facebookId=", "GET test2"},
    {"Getfacebookuserdetails", EndpointId::Getfacebookuserdetails, {"1000123", "K1"}, Method::Get,
     "getfacebookuserdetails?facebookId=1000123&APIKey=K1", "", "0"},
    {"GetfacebookuserdetailsNumber", EndpointId::Getfacebookuserdetails, {"1000123", "K1"}, Method::Get,
     "getfacebookuserdetails?facebookId=1000123&APIKey=K1", "", "17", 17},
    {"SingleRankingCheck", EndpointId::Getsingleplayerranking1, {"K1", "", "", "monthly"}, Method::Get,
     "getsingleplayerranking1?APIKey=K1&facebookIds=&country=&filter=monthly", "", "GET test2"},
    {"SingleRankingFriends", EndpointId::Getsingleplayerranking1Limit, {"K1", "11,22,99", "", "weekly", "10"},
     Method::Get, "getsingleplayerranking1?APIKey=K1&facebookIds=11,22,99&country=&filter=weekly&limit=10", "",
     "GET test2"},
    {"MultiRankingGlobal", EndpointId::Getmultiplayerranking, {"K1", "", "", "", "10"}, Method::Get,
     "getmultiplayerranking?APIKey=K1&facebookIds=&country=&filter=&limit=10", "", "GET test2"},
    {"Savesingleplayerdetails", EndpointId::Savesingleplayerdetails, {"K1", "14250"}, Method::Get,
     "savesingleplayerdetails?APIKey=K1&score=14250", "", "GET test2"},
};

// The views point into the strings of v, so v must outlive them and must not change while they are
// used. Tests that grow or shrink their values call this again before each build.
std::vector<std::string_view> views(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestBytes, BuildsTheExactAddressBodyMethodAndTag) {
    const RequestCase& c = GetParam();
    const auto values = views(c.values);
    auto r = protocol::buildRequest(protocol::endpoint(c.id), values, c.requestNumber);
    // Must stop the test here: the lines below dereference r, which is empty when the build is
    // refused.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->address, c.address);
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->method, c.method);
    // Checked apart from the text, since a missing tag and an empty one both leave r->tag as "".
    EXPECT_EQ(r->hasTag, c.tag != nullptr);
    EXPECT_EQ(r->tag, c.tag ? c.tag : "");
}

// The server reads back exactly the values the client meant, and recognises the form.
TEST_P(RequestBytes, ServerParsesTheValuesBackAndFindsTheForm) {
    const RequestCase& c = GetParam();
    const protocol::Endpoint& e = protocol::endpoint(c.id);
    auto r = protocol::buildRequest(e, views(c.values), c.requestNumber);
    ASSERT_TRUE(r.has_value());
    // The query is what follows "?" in the address, then the body.
    std::string query;
    // A submitchallenge address has no "?", so there the query is the body alone. For
    // Getfacebookusers the two parts join up as "APIKey=K1" + "&facebookId=11,22,".
    if (auto q = r->address.find('?'); q != std::string::npos) query = r->address.substr(q + 1);
    query += r->body;
    const protocol::ParsedQuery parsed = protocol::parseQuery(query);
    ASSERT_TRUE(parsed.ok()) << protocol::describe(parsed.error) << " at " << parsed.errorOffset;
    // Keeps parsed.pairs[i] in range in the loop below. The count is compared with the values
    // given, not with e.params, which also holds optional pairs that may not have been sent.
    ASSERT_EQ(parsed.pairs.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        EXPECT_EQ(parsed.pairs[i].name, e.params[i].name);
        EXPECT_EQ(parsed.pairs[i].value, c.values[i]) << e.params[i].name;
    }
    const auto names = parsed.names();
    const protocol::Endpoint* matched = protocol::matchEndpoint(e.name, names);
    ASSERT_NE(matched, nullptr);
    // Only the name is compared, because some forms cannot be told apart by their pairs: SubmitNew
    // and SubmitNewFriend send the same names in the same order, and so do the two
    // discardchallenge forms.
    EXPECT_EQ(matched->name, e.name);
    // The number of pairs sent must lie between the required ones and all of them. For example,
    // the 11 pairs of SubmitNew fit a form with 11 required and 12 in all, turnUid being the
    // twelfth.
    EXPECT_LE(matched->requiredCount(), names.size());
    EXPECT_GE(matched->params.size(), names.size());
}

// Both forms of a turn take the game's turn id as an optional last pair: sent after the
// other pairs when given, left out (no "turnUid=") when not, and the form is recognised
// either way.
TEST(RequestTable, TheTurnIdIsAnOptionalLastPairOfBothTurnForms) {
    for (EndpointId id : {EndpointId::SubmitchallengeNew, EndpointId::SubmitchallengeAnswer}) {
        const protocol::Endpoint& e = protocol::endpoint(id);
        ASSERT_EQ(e.params.back().name, "turnUid");
        EXPECT_TRUE(e.params.back().optional);
        EXPECT_EQ(e.requiredCount(), e.params.size() - 1);
        // Exactly the required values, so the optional pair is the only thing left out. Their text
        // does not matter here.
        std::vector<std::string> values(e.requiredCount(), "v");
        auto without = protocol::buildRequest(e, views(values));
        ASSERT_TRUE(without.has_value());
        EXPECT_EQ(without->body.find("turnUid"), std::string::npos) << without->body;
        values.push_back("0123456789abcdef0123456789abcdef");
        auto with = protocol::buildRequest(e, views(values));
        ASSERT_TRUE(with.has_value());
        const std::string tail = "&turnUid=0123456789abcdef0123456789abcdef";
        // Without this, a body shorter than the tail would make the subtraction below wrap around,
        // and substr would throw instead of reporting a failure.
        ASSERT_GE(with->body.size(), tail.size());
        EXPECT_EQ(with->body.substr(with->body.size() - tail.size()), tail);
        // Adding the turn id may only append: everything before it must stay the same bytes as in
        // the request without it.
        EXPECT_EQ(with->body.substr(0, without->body.size()), without->body);
        // Pointers to the two requests, so the loop reads them in place without copying.
        for (const auto* r : {&*without, &*with}) {
            const auto parsed = protocol::parseQuery(r->body);
            const protocol::Endpoint* m = protocol::matchEndpoint("submitchallenge", parsed.names());
            ASSERT_NE(m, nullptr);
            // All submitchallenge forms share one name, so the variant is what shows that the
            // right turn form was found.
            EXPECT_EQ(m->variant, e.variant);
        }
        // After the push_back there is one value more than required; this cuts it to one fewer,
        // from 12 to 10 for a new challenge. Leaving out a required value must still be refused,
        // even though the form has an optional pair.
        values.resize(e.requiredCount() - 1);
        EXPECT_FALSE(protocol::buildRequest(e, views(values)).has_value());
    }
    // The friend form has no turn id at all, not even as an optional pair.
    EXPECT_EQ(protocol::endpoint(EndpointId::SubmitchallengeNewFriend).indexOf("turnUid"), protocol::Endpoint::npos);
}

// Runs both RequestBytes tests once for each row, so a new row needs no other registration. The
// label becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryForm, RequestBytes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Guards against an endpoint being added without its bytes being pinned down: each id that
// endpoints() lists needs at least one row. Several rows may share an id, which the set folds
// together.
TEST(RequestTable, EveryFormHasACaseInTheTable) {
    std::set<EndpointId> covered;
    for (const RequestCase& c : kCases) covered.insert(c.id);
    for (const protocol::Endpoint& e : protocol::endpoints())
        EXPECT_TRUE(covered.count(e.id)) << e.name << " " << e.variant;
}

TEST(RequestTable, HoldsExactlyTheServerIndex) {
    // Forms of one endpoint fold into a single name here, such as the three signin forms.
    // Comparing whole sets then catches a missing name as well as an extra one.
    std::set<std::string_view> names;
    for (const protocol::Endpoint& e : protocol::endpoints()) names.insert(e.name);
    const std::set<std::string_view> index = {"signin",          "signout",          "getgames",
                                              "discardchallenge", "getrandomuser",    "getquestions",
                                              "submitchallenge", "poke",             "getchallenge",
                                              "playchallenge",   "getfacebookusers", "getfacebookuserdetails",
                                              "getsingleplayerranking1", "getmultiplayerranking",
                                              "savesingleplayerdetails"};
    EXPECT_EQ(names, index);
}

// The key's place is part of each row; the rows and the builder must agree with it.
TEST(RequestTable, ApiKeyTravelsWhereEachRowSays) {
    for (const protocol::Endpoint& e : protocol::endpoints()) {
        SCOPED_TRACE(std::string(e.name) + " " + std::string(e.variant));
        const std::size_t key = e.indexOf("APIKey");
        switch (e.key) {
            case protocol::KeyPlace::None: EXPECT_EQ(key, protocol::Endpoint::npos); break;
            case protocol::KeyPlace::First: EXPECT_EQ(key, 0u); break;
            case protocol::KeyPlace::Second: EXPECT_EQ(key, 1u); break;
            // The key stays in the address while the other values go into the body, which only
            // makes sense for a Post.
            case protocol::KeyPlace::Address:
                EXPECT_EQ(e.method, Method::Post);
                EXPECT_NE(key, protocol::Endpoint::npos);
                break;
        }
        // A form without a key has nothing to place, so it is done once the switch has confirmed
        // that.
        if (key == protocol::Endpoint::npos) continue;
        // The key goes out exactly as given, which also lets the search below look for it
        // unescaped.
        EXPECT_FALSE(e.params[key].encoded);
        // Fills the optional pairs too, so the key's place is checked with the longest request the
        // form can make.
        std::vector<std::string> values(e.params.size(), "v");
        values[key] = "SECRETKEY";
        auto r = protocol::buildRequest(e, views(values));
        ASSERT_TRUE(r.has_value());
        // A Get has all its pairs in the address. For a Post the key is in the body, unless the
        // row says Address.
        const std::string& where = e.key == protocol::KeyPlace::Address || e.method == Method::Get ? r->address : r->body;
        EXPECT_NE(where.find("APIKey=SECRETKEY"), std::string::npos) << where;
        if (e.key == protocol::KeyPlace::Address) {
            EXPECT_EQ(r->body.find("APIKey"), std::string::npos);
        }
    }
}

TEST(RequestTable, LookupByName) {
    const protocol::Endpoint* e = protocol::findEndpoint("getgames");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, EndpointId::Getgames);
    EXPECT_EQ(protocol::findEndpoint("getGames"), nullptr);  // names are case-sensitive
    EXPECT_EQ(protocol::findEndpoint(""), nullptr);

    auto signin = protocol::variantsOf("signin");
    // Stops before the indexing below if a form is missing. The order matters too: the Android
    // guest form comes first and the Facebook form last.
    ASSERT_EQ(signin.size(), 3u);
    EXPECT_EQ(signin[0]->id, EndpointId::SigninGuestAndroid);
    EXPECT_EQ(signin[2]->id, EndpointId::SigninFacebook);
    EXPECT_TRUE(protocol::variantsOf("nosuch").empty());

    // The two orders of the submitchallenge pairs tell a new challenge from an answer.
    const std::vector<std::string_view> answer = {"APIKey", "challengeId", "opponentUserId", "turnId",
                                                  "difficultyId", "categoryId", "score", "wonBy",
                                                  "status", "gameConfig", "userConfig"};
    const protocol::Endpoint* m = protocol::matchEndpoint("submitchallenge", answer);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, EndpointId::SubmitchallengeAnswer);
    const std::vector<std::string_view> pokeNoLimit = {"APIKey", "pokeUserId", "msg"};
    // Without a limit pair the name "poke" must resolve to the plain form, not to PokeLimit.
    EXPECT_EQ(protocol::matchEndpoint("poke", pokeNoLimit)->id, EndpointId::Poke);
    // The same three names with the first two swapped: matching goes by order, not just by which
    // names are present.
    const std::vector<std::string_view> shuffled = {"pokeUserId", "APIKey", "msg"};
    EXPECT_EQ(protocol::matchEndpoint("poke", shuffled), nullptr);
    EXPECT_EQ(protocol::matchEndpoint("signout", pokeNoLimit), nullptr);
}

TEST(RequestBuilding, WrongNumberOfValuesBuildsNothing) {
    const protocol::Endpoint& e = protocol::endpoint(EndpointId::Getgames);
    // Getgames takes two values, so one is too few and three are too many. Nothing is padded or
    // cut to fit.
    EXPECT_FALSE(protocol::buildRequest(e, {"K1"}).has_value());
    EXPECT_FALSE(protocol::buildRequest(e, {"K1", "", ""}).has_value());
    EXPECT_FALSE(protocol::buildQuery(e, {}).has_value());
    // An empty value still counts as a value and is sent as "challengeId=", unlike an optional
    // pair that is left out. buildQuery gives the pairs alone, without the endpoint's name or the
    // "?".
    EXPECT_EQ(protocol::buildQuery(e, std::vector<std::string_view>{"K1", ""}), "APIKey=K1&challengeId=");
}

// Values the client does not encode go out as they are, so a raw "&" in one would split
// the pair: only the marked values are safe for any text.
TEST(RequestBuilding, OnlyMarkedValuesAreEncoded) {
    auto r = protocol::buildRequest(EndpointId::SigninFacebook, {"", "1&2", "a&b", "x y", "h&k", "p q", "t&u"});
    ASSERT_TRUE(r.has_value());
    // Here name, facebookThumbnail and accessToken are encoded, while facebookId, gender and
    // androidPushId are not. The raw "1&2" would be read as facebookId "1" followed by a stray
    // "2".
    EXPECT_EQ(r->address,
              "signin?userId=&facebookId=1&2&name=a%26b&gender=x y&facebookThumbnail=h%26k&androidPushId=p q&accessToken=t%26u");
}

}  // namespace
