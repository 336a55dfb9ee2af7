#include "Classes/QVFacebookCommom.h"

#include "Classes/QVLog.h"

bool QVFacebookCommom::init() { return QuorvixScene::init(); }

bool QVFacebookCommom::hasFacebookLogin() const { return false; }

void QVFacebookCommom::facebookLoginStart() { QVLOG("Facebook login is not available yet"); }

void QVFacebookCommom::onCompleteLogin() {}
