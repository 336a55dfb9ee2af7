#pragma once
// The game server's endpoints as data: one row per request form the client sends, with
// its parameters in their fixed order, which values are percent-encoded, where the API
// key goes, the method and the tag. The client builds every request from these rows
// (Protocol/Query.h) and the reference server parses with them, so the two cannot drift.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace protocol {

// Path of every endpoint on the game server; the request address is the server's base
// address, this path, the endpoint name and (GET) "?" and the query.
inline constexpr std::string_view kApiPath = "/quorvix/mathapi/api/";

// The two tag texts in use; the tag only labels a request in the log, except where the
// endpoint's tag is the request number.
inline constexpr std::string_view kTagDefault = "GET test2";
inline constexpr std::string_view kTagRandomPlayer = "randomplayer";

enum class Method { Get, Post };

// Where the "APIKey" pair travels.
enum class KeyPlace {
    None,     // no key (sign-in)
    First,    // first pair of the query
    Second,   // second pair of the query
    Address,  // POST whose key pair stays in the address; the other pairs form the body
};

enum class TagKind {
    Text,           // Endpoint::tag
    RequestNumber,  // the decimal request number the caller passes
    None,           // no tag at all
};

// Every request form. Variants of one endpoint (same name) differ in their parameters,
// their encoding or their tag.
enum class EndpointId {
    SigninGuestAndroid,       // guest sign-in from the multiplayer hub
    SigninGuestIos,           // guest sign-in from the manager and the leaderboard screen
    SigninFacebook,
    Signout,
    Getgames,
    Discardchallenge,         // stale game dropped by the poll
    DiscardchallengeList,     // discard or decline button of the games list
    Getrandomuser,
    Getquestions,
    SubmitchallengeNew,       // new challenge from the game-sent screen
    SubmitchallengeNewFriend, // the same round sent to a further friend
    SubmitchallengeAnswer,
    Poke,
    PokeLimit,                // games list's poke button, with "limit"
    Getchallenge,
    Playchallenge,
    Getfacebookusers,
    Getfacebookuserdetails,
    Getsingleplayerranking1,       // the manager's check, without "limit"
    Getsingleplayerranking1Limit,  // the leaderboard screen's lists
    Getmultiplayerranking,
    Savesingleplayerdetails,
};

struct Param {
    std::string_view name;
    bool encoded;  // the value passes through urlencode
    // May be left out; optional parameters only ever come last, after every required one.
    bool optional = false;
};

struct Endpoint {
    EndpointId id;
    std::string_view name;     // path segment after kApiPath, e.g. "getgames"
    std::string_view variant;  // short label of the form, e.g. "guest android"; "" when only one
    Method method;
    KeyPlace key;
    TagKind tagKind;
    std::string_view tag;      // TagKind::Text only
    std::span<const Param> params;  // in wire order, "APIKey" included where it is sent

    // Index of the parameter named `n` in params, or npos.
    std::size_t indexOf(std::string_view n) const;
    // How many parameters come before the optional ones at the end.
    std::size_t requiredCount() const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// Every row, in EndpointId order.
std::span<const Endpoint> endpoints();

// The row of one form.
const Endpoint& endpoint(EndpointId id);

// The first row with this endpoint name, or null for a name the client never sends.
const Endpoint* findEndpoint(std::string_view name);

// All rows with this endpoint name (empty for an unknown name).
std::vector<const Endpoint*> variantsOf(std::string_view name);

// The row of `name` whose parameter names are exactly `names`, in order, optional ones at
// the end left out or not (how a server tells the forms of one endpoint apart), or null. Forms that differ only in encoding or
// tag share their names; the first of them is returned.
const Endpoint* matchEndpoint(std::string_view name, std::span<const std::string_view> names);

}  // namespace protocol
