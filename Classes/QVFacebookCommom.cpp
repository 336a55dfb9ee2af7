#include "Classes/QVFacebookCommom.h"

#include "Classes/QVLog.h"

bool QVFacebookCommom::init() { return QuorvixScene::init(); }

void QVFacebookCommom::facebookLoginStart() { QVLOG("Facebook login is not available yet"); }

void QVFacebookCommom::onCompleteLogin() {}
