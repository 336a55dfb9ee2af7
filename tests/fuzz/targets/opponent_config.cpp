// The opponent's game configuration as a getchallenge answer carries it (percent-encoded
// JSON text inside a string member): any text is decoded and read into the challenge's
// question slots, as far as it can be read, and the game goes on.

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Classes/Challenge.h"
#include "base/Object.h"
#include "base/Ptr.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    rapidjson::Document answer(rapidjson::kObjectType);
    auto& a = answer.GetAllocator();
    rapidjson::Value game(rapidjson::kObjectType);
    for (const char* member : {"challengeId", "challengeStatus", "categoryId", "difficultyId", "difficultyName"})
        game.AddMember(rapidjson::StringRef(member), "1", a);
    game.AddMember("opponentScore", "120", a);
    const std::string_view config = qvfuzz::textOf(data, size);
    game.AddMember("opponentGameConfig",
                   rapidjson::Value(config.data(), static_cast<rapidjson::SizeType>(config.size()), a), a);
    answer.AddMember("challenges", game, a);

    kite::Ptr<Challenge> challenge(Challenge::create());
    check(challenge->fromChallengeAnswer(answer), "a complete answer is read");
    check(challenge->opponentScore == 120 && challenge->challengeId == "1", "the game's own members are kept");

    // The same bytes as the opponent's score (the first line, at most 40 bytes): any text
    // reads as some score.
    const std::string_view score = config.substr(0, std::min<std::size_t>(config.find('\n'), 40));
    answer["challenges"]["opponentScore"].SetString(score.data(), static_cast<rapidjson::SizeType>(score.size()), a);
    check(challenge->fromChallengeAnswer(answer), "any score text is read");
    challenge = nullptr;
    kite::drainAutoreleasePool();
    env.tidy();
    return 0;
}
