#pragma once
// The friend picker opened from the game-sent screen: the play list alone, and a tapped
// friend gets the round just played (the same questions and score) as a new challenge at
// once, is poked, and leaves the list, so the player can pick the next one.

#include <string>

#include "base/Ptr.h"

#include "Classes/Challenge.h"
#include "Classes/QVFacebookFriendListScreen.h"

class QVChallengeOtherFrdsScene : public QVFacebookFriendListScreen {
public:
    static constexpr const char* kPokeSuffix = " challenged  you";

    static kite::Scene* scene();
    static QVChallengeOtherFrdsScene* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;

    void tableCellTouched(kite::TableView* table, kite::TableViewCell* cell) override;
    void onGamePlayRequestCompleted(kite::Object* sender, kite::HttpResponse* response) override;

    void sendPlayRequest();
    void submitChallengePost();
    void submitchallengeDone(kite::Object* sender, kite::HttpResponse* response);
    // The ten question slots of newChallenge as compact JSON (removes the indicator).
    std::string createChallengeConfig();
    static std::string challengeConfigFor(const Challenge& challenge);
    std::string createCommaSeparatedUserConfig();
    void pokeOpponent();
    void pokeActionDone(kite::Object* sender, kite::HttpResponse* response);
    // Takes the friend just challenged (the tapped row's Facebook id) out of the lists.
    void removeUserFromFrdList(const std::string& userId);

    // Fields, in order.
    kite::Ptr<Challenge> newChallenge;
    std::string selectedUserId;
    std::string selectedFacebookId;
    std::string selectedThumbnail;
    std::string selectedName;
};
