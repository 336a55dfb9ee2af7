#pragma once
// The base of screens that buy coins through the host's store. The host's answers that
// concern the buying screen as a whole reach it through these two alerts.

#include "Classes/QuorvixScene.h"

class BaseBuyScene : public QuorvixScene {
public:
    // The store cannot be reached.
    virtual void addNoNetworkAlert() = 0;
    // The device has no store account.
    virtual void addNoAccountAxistAlert() = 0;
};
