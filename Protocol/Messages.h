#pragma once
// Texts the server puts into its answers that the client recognises, and the answer
// member names both sides use. Comparison is exact and case-sensitive.

#include <string>
#include <string_view>

namespace protocol {

// Values of "msg".
inline constexpr std::string_view kMsgInvalidApiKey = "Invalid APIKey";
inline constexpr std::string_view kMsgSessionOut = "APIKey session out!!!";
inline constexpr std::string_view kMsgNoUserExists = "No user exists";
inline constexpr std::string_view kMsgFacebookUserNotExists = "Facebook user not exists";
inline constexpr std::string_view kMsgNoRanking = "No Ranking Available!!!";
// Value of "users" in a getgames answer when the player has no games.
inline constexpr std::string_view kUsersNoChallengeUsers = "No Challenge Users";

// Answer members read across endpoints.
inline constexpr std::string_view kMemberMsg = "msg";
inline constexpr std::string_view kMemberErrorCode = "errorCode";
inline constexpr std::string_view kMemberUser = "user";
inline constexpr std::string_view kMemberGames = "games";
inline constexpr std::string_view kMemberUsers = "users";
inline constexpr std::string_view kMemberCurrentDate = "currentDate";
inline constexpr std::string_view kMemberChallenges = "challenges";
inline constexpr std::string_view kMemberQuestions = "questions";
inline constexpr std::string_view kMemberFacebookIds = "facebookIds";

// The body of an answer that must be its request's failure whichever handler reads it (the
// server busy, its database away): a JSON text whose root is a string. The game's decoder
// takes only an object or an array as an answer, so every handler ends on its failure path;
// an object with a "msg" would pass for success with the handlers that only ask for a
// decodable answer (a submitted turn, an opened game, a discard).
inline std::string failureBody(std::string_view reason) {
    std::string out = "\"";
    for (char c : reason) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;  // reasons are one line of the server's own text
        out += c;
    }
    out += "\"\n";
    return out;
}

// "Invalid APIKey" or "APIKey session out!!!": the handler resets the identity.
constexpr bool isSessionOut(std::string_view msg) { return msg == kMsgInvalidApiKey || msg == kMsgSessionOut; }

}  // namespace protocol
