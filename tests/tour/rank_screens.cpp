// The ranking screen as tour entries: single-player and multiplayer lists for each term,
// the global and friends lists, an empty list, the Facebook pop-up and a guest's own row.
// The tour is offline; these entries answer the screen's requests from a script of their
// own and let the host report a network only while a choice is made.

#include <string>
#include <vector>

#include "backends/scripted/ScriptedTransport.h"
#include "core/Director.h"
#include "services/KeyValueStore.h"

#include "Classes/HostServices.h"
#include "Classes/MenuItems.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVRankScene.h"
#include "Classes/QuorvixScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

using qvtour::launchGame;

// Only the network question is overridden; other host calls keep the base class behaviour, even
// while this host is active.
class OnlineHost : public HostServices {
public:
    bool isNetworkConnected() override { return true; }
};

// Built on first use and kept until exit, so the pointer that online() passes to
// HostServices::setActive never dangles.
OnlineHost& onlineHost() {
    static OnlineHost host;
    return host;
}

// One transport serves all the entries here. Its script is therefore shared state, and answerWith
// replaces it before each request.
kite::ScriptedTransport& server() {
    static kite::ScriptedTransport transport;
    return transport;
}

// The text members are plain pointers that own nothing; the tables below fill them with string
// literals, which outlive every use.
struct Row {
    const char* userId;
    const char* name;
    int value;
};

// Writes the rows as the server's JSON, with numbers as quoted text. The rank is the row's
// position plus one, so rows must already be in ranking order: the first row of kWins with
// "totalWins" becomes userId "41", rank "1", totalWins "57". Names go in unescaped and so must
// hold no quote or backslash. No rows give an empty users array.
std::string answerOf(const std::vector<Row>& rows, const char* member) {
    std::string s = R"({"msg":"Success","users":[)";
    for (std::size_t i = 0; i < rows.size(); ++i)
        s += std::string(i ? "," : "") + R"({"userId":")" + rows[i].userId + R"(","rank":")" + std::to_string(i + 1) +
             R"(","name":")" + rows[i].name + R"(",")" + member + R"(":")" + std::to_string(rows[i].value) + R"("})";
    return s + "]}";
}

// Id 700 is the player signed in by the single-player and multiplayer entries, so this list holds
// the player's own row, at rank 3.
const std::vector<Row> kDaily = {{"11", "Mia", 9450},       {"12", "Noah", 8120},     {"700", "Ada Lovelace", 7980},
                                 {"13", "Olivia", 6400},    {"14", "Liam", 5210},     {"15", "Emma", 4990},
                                 {"16", "Lucas", 3720},     {"17", "Sofia", 2500},    {"18", "Mateo", 1980},
                                 {"19", "Isabella", 1200}};
const std::vector<Row> kWeekly = {{"21", "Charlotte", 31200}, {"700", "Ada Lovelace", 28750}, {"11", "Mia", 27010},
                                  {"22", "James", 19900},     {"23", "Amelia", 15020}};
const std::vector<Row> kMonthly = {{"31", "Maximilian Fitzgerald", 98400}, {"11", "Mia", 87250},
                                   {"32", "Harper", 65010},                {"33", "Benjamin", 54400},
                                   {"700", "Ada Lovelace", 48000},         {"34", "Evelyn", 30120},
                                   {"35", "Henry", 20100}};
const std::vector<Row> kWins = {{"41", "Elijah", 57}, {"11", "Mia", 42}, {"42", "Ava", 38},
                                {"700", "Ada Lovelace", 31}, {"43", "Oliver", 12}, {"44", "Chloe", 3}};
const std::vector<Row> kFriends = {{"11", "Mia", 9450}, {"700", "Ada Lovelace", 7980}, {"12", "Noah", 8120}};
// Id 4211 is the player that setUpGuest signs in, so the guest's own row stands at rank 2, between
// other players.
const std::vector<Row> kGuests = {{"51", "Guest_318552", 5600}, {"4211", "Guest_004211", 4350},
                                  {"52", "Zoe", 3100},          {"53", "Guest_000917", 900}};

// Returns null when no scene runs, the scene is empty or its first child is another screen.
// Callers then skip their step instead of failing.
QVRankScene* rankScreen() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<QVRankScene*>(running->getChildren().front());
}

// Runs `act` with a network, then the frames that bring the scripted answer.
template <class F>
void online(F&& act) {
    HostServices* before = HostServices::active();
    HostServices::setActive(&onlineHost());
    act();
    // The frames run before the old host is put back, so code that handles the answer still sees a
    // network.
    for (int i = 0; i < 3; ++i) kite::Director::get()->mainLoop(1.0f / 60);
    HostServices::setActive(before);
}

// The old script is cleared first, so that a choice is not answered with the list of the choice
// before it.
void answerWith(const std::string& body) {
    server().clearScript();
    server().on("ranking", {200, body});
}

void signIn(const char* userId, const char* facebookId, const char* name) {
    qvtour::signInTourPlayer(userId, facebookId, name);
}

// The order matters: the game is launched, the transport installed and the player signed in, and
// the mode, friend and first answer are set before the screen exists, because opening it is what
// sends the first request.
kite::Scene* openRanking(const qvtour::Frame& f, bool multiplayer, const char* userId, const char* facebookId,
                         const char* name, const std::string& firstAnswer) {
    QVGameManager* manager = launchGame(f);
    server().install();
    signIn(userId, facebookId, name);
    if (manager) {
        manager->isMultiplayer = multiplayer;
        // Id 11 also appears in kDaily, kWeekly, kMonthly, kWins and kFriends, so those lists show
        // a friend's row besides the player's own.
        kite::StringDict* mia = kite::StringDict::create();
        mia->set("id", "11");
        manager->friends.push(mia);
    }
    answerWith(firstAnswer);
    // The screen is created inside online(), so its construction already sees a network.
    online([] { replaceScreenWithoutTransition(QVRankScene::scene()); });
    return nullptr;
}

// Scripts the answer before calling the handler, since the request may go out during that call.
// The button is passed on as the sender: daily, weekly and monthly share one handler and differ
// only in this argument.
void choose(kite::Object* button, void (QVRankScene::*handler)(kite::Object*), const std::string& answer) {
    QVRankScene* s = rankScreen();
    if (!s) return;
    answerWith(answer);
    online([&] { (s->*handler)(button); });
}

kite::Scene* setUpSinglePlayer(const qvtour::Frame& f) {
    return openRanking(f, false, "700", "1000123", "Ada Lovelace", answerOf(kDaily, "score"));
}

kite::Scene* setUpMultiplayer(const qvtour::Frame& f) {
    return openRanking(f, true, "700", "1000123", "Ada Lovelace", answerOf(kWins, "totalWins"));
}

// The Facebook id is "0" here, where the other two entries pass a real-looking one; this is what
// makes the player a guest.
kite::Scene* setUpGuest(const qvtour::Frame& f) {
    return openRanking(f, false, "4211", "0", "Guest_004211", answerOf(kGuests, "score"));
}

// Registers the entry during static initialisation. The first step has no action and shows the
// daily list from the set-up; later steps look the screen up again rather than keep a pointer.
qvtour::Registration singlePlayerEntry(
    {"QVRankScene",
     setUpSinglePlayer,
     {{"", nullptr, 0.5f},
      {"weekly",
       [] {
           if (QVRankScene* s = rankScreen())
               choose(s->weeklyButton, &QVRankScene::goToloadtermBasedRanklist, answerOf(kWeekly, "score"));
       },
       0.5f},
      {"monthly",
       [] {
           if (QVRankScene* s = rankScreen())
               choose(s->monthlyButton, &QVRankScene::goToloadtermBasedRanklist, answerOf(kMonthly, "score"));
       },
       0.5f},
      {"friends",
       [] {
           if (QVRankScene* s = rankScreen())
               choose(s->friendsButton, &QVRankScene::goToFrdRankList, answerOf(kFriends, "score"));
       },
       0.5f},
      {"empty",
       [] {
           // Reuses the weekly choice, but the answer holds no users, which gives the list without
           // rows.
           if (QVRankScene* s = rankScreen())
               choose(s->weeklyButton, &QVRankScene::goToloadtermBasedRanklist, R"({"msg":"","users":[]})");
       },
       0.5f}}});

qvtour::Registration multiplayerEntry(
    {"QVRankScene-multiplayer",
     setUpMultiplayer,
     {{"", nullptr, 0.5f},
      {"daily",
       [] {
           if (QVRankScene* s = rankScreen())
               choose(s->dailyButton, &QVRankScene::goToloadtermBasedRanklist, answerOf(kWins, "totalWins"));
       },
       0.5f},
      {"monthly",
       [] {
           if (QVRankScene* s = rankScreen())
               choose(s->monthlyButton, &QVRankScene::goToloadtermBasedRanklist, answerOf(kWins, "totalWins"));
       },
       0.5f},
      {"singleplayer",
       [] {
           // This step leaves multiplayer, so its rows carry "score" where the other steps here
           // send "totalWins".
           if (QVRankScene* s = rankScreen())
               choose(s->singlePlayerTab, &QVRankScene::switchPlayerMode, answerOf(kMonthly, "score"));
       },
       0.5f}}});

qvtour::Registration guestEntry({"QVRankScene-guest",
                                 setUpGuest,
                                 {{"", nullptr, 0.5f},
                                  {"facebookpopup",
                                   [] {
                                       // A guest's friends choice is meant to end in the pop-up,
                                       // so the scripted body has no users to list.
                                       if (QVRankScene* s = rankScreen())
                                           choose(s->friendsButton, &QVRankScene::goToFrdRankList, "{}");
                                   },
                                   0.5f}}});

}  // namespace
