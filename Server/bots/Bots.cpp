/*
 * Seeds bot accounts and plays their side of games. seed tops the store up to the configured
 * count; runOnce then visits each bot, answers games awaiting it and starts the next game after
 * ones it finished. Scores and drawn questions derive from the game and bot ids rather than from
 * stored random state, so a repeated attempt makes the same choices. The mutex covers passes
 * through one object only; between processes, the results of the ops calls decide what counts.
 */
#include "Server/bots/Bots.h"

#include "Protocol/Services.h"

#include <iterator>
#include <random>
#include <vector>

#include "Server/Clock.h"
#include "Server/Log.h"
#include "Server/game/GameConfig.h"
#include "Server/game/QuestionBank.h"
#include "Server/game/Rules.h"
#include "Server/ops/Operations.h"
#include "Server/store/Store.h"

namespace qvs {

namespace {

const char* const kNames[] = {
    "Maya Brooks",  "Leo Fischer",   "Priya Nair",   "Tomas Ortega", "Hana Sato",     "Owen Clarke",
    "Zara Khan",    "Felix Moreau",  "Ingrid Holm",  "Kofi Mensah",  "Lucia Romano",  "Arjun Mehta",
    "Nora Lindqvist", "Samir Haddad", "Elena Petrova", "Jonah Reyes", "Aiko Tanaka",   "Mateo Silva",
    "Chloe Dubois", "Ravi Iyer",     "Freya Olsen",  "Diego Castro", "Amara Okafor",  "Ben Carter"};

// Applies to each of the two queries separately, so one bot can get up to 40 games in a pass.
constexpr int kBotWorkPerPass = 20;

// Folds ASCII letters only; other bytes, such as those of accented UTF-8 letters, pass unchanged.
// " Maya \t BROOKS " becomes "maya brooks".
std::string foldedName(std::string_view s) {
    std::string out;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A game's difficulty level; the hardest for an id the game does not send.
int difficultyOf(const std::string& d) {
    int level = protocol::difficultyLevel(d);
    return level ? level : 3;
}

}  // namespace

bool Bots::isBotName(std::string_view name) {
    const std::string n = foldedName(name);
    for (const char* b : kNames)
        if (foldedName(b) == n) return true;
    return false;
}

Bots::Bots(Store& store, Clock& clock, const QuestionBank& questions, int count, Time delay)
    : store_(store), clock_(clock), questions_(questions), count_(count), delay_(delay) {}

bool Bots::seed() {
    // Counted and created in one transaction: a failed count fails the seed instead of
    // reading as "no bots yet", and two processes seeding at once cannot both add a set.
    std::vector<User> made;
    const Time now = clock_.now();
    bool ok = store_.transact([&](Tx& tx) {
        made.clear();
        const int n = static_cast<int>(std::size(kNames));
        // Starting at the current count makes seeding repeatable: with 24 bots stored and count_
        // at 24 nothing is added, and a lower count removes none.
        for (int i = tx.botCount(); i < count_; ++i) {
            NewAccount a;
            // Past the 24 listed names a number is appended: i = 24 gives "Maya Brooks 2", i = 48
            // gives "Maya Brooks 3".
            a.name = i < n ? kNames[i] : std::string(kNames[i % n]) + " " + std::to_string(i / n + 1);
            a.bot = true;
            Id id = tx.insertUser(a, now);
            if (!id) return false;
            User u;
            u.id = id;
            u.name = a.name;
            made.push_back(u);
        }
        return true;
    });
    if (!ok) return false;
    // Logged after the transaction succeeds, so no bot that was rolled back is reported.
    for (const User& u : made) log::info("bot_created", {{"user", static_cast<long long>(u.id)}, {"name", u.name}});
    return true;
}

int Bots::plausibleScore(std::uint64_t seed, int difficulty, int questions) {
    std::mt19937_64 rng(seed);
    double right = difficulty == 1 ? 0.8 : difficulty == 2 ? 0.65 : 0.5;
    int slowest = difficulty == 1 ? 16 : difficulty == 2 ? 19 : 22;
    std::bernoulli_distribution correct(right);
    std::uniform_int_distribution<int> seconds(3, slowest);
    int score = 0;
    for (int q = 0; q < questions; ++q) {
        // The time is drawn even for a wrong answer, and before correctness; changing this order
        // changes the score a seed gives.
        int used = seconds(rng);
        // A right answer after 3 seconds earns 220 and one after 22 seconds earns 30, so a slow
        // one still gains points.
        if (correct(rng)) score += 10 * (25 - used);
    }
    return std::min(score, questions * kMaxPointsPerQuestion);
}

int Bots::runOnce() { return runOnce(clock_.now()); }

int Bots::runOnce(Time now) {
    std::lock_guard<std::mutex> lock(pass_);
    int acted = 0;
    for (const User& bot : store_.bots()) {
        std::vector<Challenge> work = store_.awaitingMove(bot.id, now - delay_, kPlayerOut, kBotWorkPerPass);
        for (Challenge& ch : store_.finishedByLast(bot.id, now - delay_, kPlayerOut, kBotWorkPerPass))
            work.push_back(std::move(ch));
        for (const Challenge& ch : work) {
            int difficulty = difficultyOf(ch.difficultyId);
            // Three random streams start from this value: seed scores an answer, seed + 1 draws
            // questions and seed + 2 scores the new game. The product may wrap, which unsigned
            // arithmetic allows.
            std::uint64_t seed = static_cast<std::uint64_t>(ch.id) * 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(bot.id);
            if (!ch.complete()) {
                // Its move: open the game, then answer it.
                ops::open(store_, ch.id, bot.id, now);
                Challenge done;
                int score = plausibleScore(seed, difficulty, ch.questionCount);
                // Only this result counts as an action; a refused open above does not stop the
                // attempt.
                if (ops::answer(store_, ch.id, bot.id, score, now, done) == ops::Result::Ok) {
                    ++acted;
                    log::info("bot_answered", {{"bot", static_cast<long long>(bot.id)},
                                               {"challenge", static_cast<long long>(ch.id)},
                                               {"score", score}});
                }
                continue;
            }
            // It finished the series' latest game: start the next one.
            std::vector<int> chapters;
            // A category that is a single unknown id leaves chapters empty, so draw returns
            // nothing and the size check below skips this game.
            questions_.chaptersFor(QuestionBank::requestFor(ch.categoryId), chapters);
            std::mt19937_64 rng(seed + 1);
            auto drawn = questions_.draw(chapters, difficulty, kMinGameQuestions, rng);
            if (static_cast<int>(drawn.size()) < kMinGameQuestions) continue;
            std::vector<GameQuestion> qs;
            for (const BankQuestion* q : drawn) qs.push_back({q->question, q->a, q->b, q->c, q->d, q->correct, q->image});
            Challenge next;
            next.challengerId = bot.id;
            next.opponentId = ch.otherThan(bot.id);
            next.categoryId = ch.categoryId;
            next.difficultyId = ch.difficultyId;
            next.gameConfig = writeGameConfig(qs);
            next.questionCount = static_cast<int>(qs.size());
            next.challengerScore = plausibleScore(seed + 2, difficulty, next.questionCount);
            if (ops::createGame(store_, bot, next, now, ch.id) == ops::Result::Ok) {
                ++acted;
                log::info("bot_challenged", {{"bot", static_cast<long long>(bot.id)},
                                             {"challenge", static_cast<long long>(next.id)}});
            }
        }
    }
    return acted;
}

}  // namespace qvs
