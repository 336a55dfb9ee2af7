#pragma once
// The paths of the services beside the game API, under their own base addresses (the
// settings' init, share-link and picture services; the reference server answers them all),
// and the difficulty ids a game carries with their names. Used by the client and the
// reference server alike.

#include <iterator>
#include <string_view>

namespace protocol {

// "<init service>/games/init?game_id=quorvix_quest" → {"result":{"interstitial_freq":N}}
inline constexpr char kInitPath[] = "/games/init";
inline constexpr char kInitQuery[] = "?game_id=quorvix_quest";
// "<picture service>/<Facebook id>/picture?width=200&height=200&return_ssl_resources=0"
inline constexpr char kPicturePath[] = "/picture";
inline constexpr char kPictureQuery[] = "?width=200&height=200&return_ssl_resources=0";
// "<share service>/appsharer/index.php?appID=..&feed=..&source=..[&score=..]"
inline constexpr char kSharePath[] = "/appsharer/index.php";
// "<game server>/sandbox/push?APIKey=KEY": the reference server's push queue for a desktop
// host, in place of a phone's push service.
inline constexpr char kPushSandboxPath[] = "/sandbox/push";

struct Difficulty {
    std::string_view id;    // "difficultyId"
    std::string_view name;  // as the screens and getchallenge's "difficultyName" show it
};

inline constexpr Difficulty kDifficulties[] = {{"1", "Easy"}, {"2", "Medium"}, {"3", "Hard"}};

// The row of a difficulty id, or null for one the game does not send.
constexpr const Difficulty* findDifficulty(std::string_view id) {
    for (const Difficulty& d : kDifficulties)
        if (d.id == id) return &d;
    return nullptr;
}

// 1 (easy) to 3 (hard) for a difficulty id, 0 for one the game does not send.
constexpr int difficultyLevel(std::string_view id) {
    for (int i = 0; i < static_cast<int>(std::size(kDifficulties)); ++i)
        if (kDifficulties[i].id == id) return i + 1;
    return 0;
}

}  // namespace protocol
