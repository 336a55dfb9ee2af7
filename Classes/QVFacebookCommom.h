#pragma once
// The base of every screen that needs the player's Facebook session or friend list (the
// multiplayer hub, the friend pickers, the leaderboards). It carries the flow they share:
//
//   facebookLogin ──host──> getUserInfo ──> facebookProfileInfoFetch ──> logintoServer
//        │                   (profile)         (already linked?)           (signin)
//        ├─ faceBookLoginCancel ──> FacebookCancel                            │
//        └─ no network ──> "Failed" / "No Network found"               onCompleteLogin
//                                                                             │
//   FetchFriendList ──host──> addFriendsList ──> validateFacebookList ──> onCompleteLoadingFriendList
//                 └──────────> addDialogIfFreindlistIsNull ───────────────────┘
//
// The library never talks to Facebook: each step is a host call carrying the screen's
// handle (Classes/ScreenRegistry.h), and the host answers through the entries of
// Classes/HostEntries.h, which find the screen by that handle. The registry keeps the
// screen alive until the host's answer; an answer for a handle already answered, or never
// given, is ignored. Each step ends in a hook the derived screens override.
//
// Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "Classes/QuorvixScene.h"
#include "base/Collections.h"
#include "services/HttpClient.h"

class QVFacebookCommom : public QuorvixScene {
public:
    // What the host reported about the player, in the host's order. noSpaceUserName gets
    // the same text as userName; it is the copy sent to the server.
    struct Profile {
        std::string userName, userId, userGender, noSpaceUserName, userPictureUrl;
        std::string pushId;
        std::string extra1;  // the provider's access token, sent with the sign-in
        std::string extra2;  // kept; nothing reads it
    };

    static constexpr const char* kFacebookSigningInText = "logging to quorvix server..";
    static constexpr const char* kFacebookSigninFailedTitle = "Server error";
    static constexpr const char* kFacebookSigninFailedText = "Unable login to Quorvix server";
    static constexpr const char* kFacebookNoNetworkTitle = "Failed";
    static constexpr const char* kFacebookNoNetworkText = "No Network found";
    static constexpr int kFacebookNoNetworkZ = 2000;

    QVFacebookCommom();
    ~QVFacebookCommom() override;
    bool init() override;

    // --- Hooks of the derived screens ------------------------------------------------
    // The Facebook sign-in with the game server succeeded, or was not needed. Here: the
    // friend list is asked for.
    virtual void onCompleteLogin();
    // The friend list arrived and was checked with the server, or the host has none.
    virtual void onCompleteLoadingFriendList();
    // The host's login was cancelled or failed. Here: the activity indicator goes.
    virtual void FacebookCancel();
    // The back key does nothing on these screens unless they say otherwise.
    void onScreenBack() override;

    // Whether this build's host provides Facebook. Screens that offer a Facebook button
    // say so in a message instead of starting a login the host would never answer.
    virtual bool hasFacebookLogin() const;
    // The Facebook buttons' entry (after the caller's indicator is drawn).
    virtual void facebookLoginStart();
    // Here: straight on to facebookLogin.
    virtual void checkForNetWork();

    // --- The flow --------------------------------------------------------------------
    // Step 1: the host logs in; it answers with getUserInfo, a cancel or no network.
    void facebookLogin();
    // Step 2: the profile from the host is stored into screen; step 3 runs at the next
    // frame. Nothing happens without a screen.
    static void setFBUserInfo(const std::string& name, const std::string& id, const std::string& gender,
                              const std::string& pictureUrl, const std::string& pushId, const std::string& extra1,
                              const std::string& extra2, QVFacebookCommom* screen);
    // Step 3: signs in with the server, or goes straight to onCompleteLogin when the
    // stored account is already this Facebook user's.
    void facebookProfileInfoFetch();
    // Step 4: the Facebook form of signin.
    void logintoServer();
    void onRavloServerLoginFacebookFinished(kite::Object* sender, kite::HttpResponse* response);
    // Step 5: the host fetches the friend list; it answers with the lists or "none".
    void FetchFriendList();
    // Step 6, one friend at a time.
    static void addNotInstalledFriends(const std::string& name, const std::string& id, QVFacebookCommom* screen);
    static void addInstalledFriends(const std::string& name, const std::string& id, QVFacebookCommom* screen);
    // The end of an intake (the host's lists, or its "none"): the manager's friends become
    // installedFriendList, even when empty, and the friend file is written once.
    void saveFrdList();
    // The server confirms which installed friends have an account (getfacebookusers).
    void validateFacebookList();
    void onValidatingFriendListDone(kite::Object* sender, kite::HttpResponse* response);
    // The first record of array whose "id" is id, or null.
    static kite::StringDict* GetDictForFaceBookId(const kite::Array<kite::StringDict>* array, const std::string& id);
    // The host logs the player out of Facebook. Needs no screen.
    static void FacebookLoginOut();
    // The host found no network: the dialog comes at the next frame.
    void addCustomNoNetworkDialog();
    void callActionAfterDelayForNetworkDialog();

    // The body of getfacebookusers for these records: each id followed by ",".
    static std::string facebookIdsValue(const kite::Array<kite::StringDict>& records);

    // --- Fields ----------------------------------------------------------------------
    Profile FacebookProfile;
    kite::Array<kite::StringDict> friendList;              // every friend received
    kite::Array<kite::StringDict> notInstalledFriendList;  // without the game: the invite tab
    kite::Array<kite::StringDict> installedFriendList;     // with the game: the play tab
    kite::Array<kite::StringDict> validationList;          // sent to getfacebookusers

private:
    // The identity stored before a sign-in's interim one, while its answer is awaited.
    struct StoredIdentity {
        std::string userId, facebookId, facebookName, apiKey, facebookUrl;
    };
    // Puts it back when the sign-in failed or its answer came after the screen left.
    void restoreIdentityBeforeSignin();
    std::optional<StoredIdentity> identityBeforeSignin_;
};
