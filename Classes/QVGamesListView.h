#pragma once
// What the games poll needs from the games list it feeds: the screen registers itself with
// QVGameManager::updateChallengeList and unregisters (gameProgressScene = nullptr) before
// it leaves the stage. Every call comes from a poll answer, on the main thread.
//
// The list shows three texts: a status ("Refreshing Games...." with an outline, or "No
// Network Connection" without), the notice that no challenges exist, and the signed-out
// text.

#include <string>

class QVGamesListView {
public:
    virtual ~QVGamesListView() = default;

    // The poll was answered as session out: sign the player out and say so.
    virtual void checkForSessionOut() = 0;
    // The status text shown, with or without its outline.
    virtual void showStatus(const std::string& text, bool withOutline) = 0;
    // The status text and its outline hidden.
    virtual void hideStatus() = 0;
    // The notice text set and shown ("" empties it).
    virtual void showMessage(const std::string& text) = 0;
    virtual void hideMessage() = 0;
    virtual void hideSignedOut() = 0;
    // The rows copied again from the manager's challenges.
    virtual void reloadTableView() = 0;
    // The activity indicator shown over the list, if any, removed.
    virtual void removeActivityIndicator() = 0;
};
