// The server's game configuration validator: any text is accepted or refused with a
// reason, and an accepted configuration written canonically is accepted again with the
// same questions.

#include <cstdint>
#include <string>
#include <vector>

#include "Server/game/GameConfig.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    std::vector<qvs::GameQuestion> questions;
    std::string reason;
    if (!qvs::parseGameConfig(qvfuzz::textOf(data, size), questions, reason)) {
        check(!reason.empty(), "a refusal says why");
        return 0;
    }
    check(questions.size() >= 6 && questions.size() <= 10, "six to ten questions");
    for (const qvs::GameQuestion& q : questions) {
        check(q.question.size() <= qvs::kMaxQuestionText && q.image.size() <= qvs::kMaxImageName,
              "texts within their bounds");
        check(q.correct == q.a || q.correct == q.b || q.correct == q.c || q.correct == q.d,
              "the correct answer is one of the four");
    }
    const std::string canonical = qvs::writeGameConfig(questions);
    std::vector<qvs::GameQuestion> again;
    check(qvs::parseGameConfig(canonical, again, reason), "the canonical form is accepted");
    check(qvs::writeGameConfig(again) == canonical, "the canonical form is stable");
    return 0;
}
