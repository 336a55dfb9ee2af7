#pragma once
// The base of the screens that sign a player in with Facebook and the game server. The
// Facebook flow itself (host login, friend list, the server's Facebook sign-in) comes with
// the social layer; until then the hooks are here, empty, so that the screens deriving
// from this one already have their final shape.

#include "Classes/QuorvixScene.h"

class QVFacebookCommom : public QuorvixScene {
public:
    bool init() override;

    // Whether this build can sign in with Facebook. Until it can, screens say so in a
    // one-button message instead of starting the login.
    virtual bool hasFacebookLogin() const;
    // Starts the host's Facebook login.
    virtual void facebookLoginStart();
    // The Facebook sign-in with the game server has succeeded.
    virtual void onCompleteLogin();
};
