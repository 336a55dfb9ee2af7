#pragma once
// What the store's native entries do (host class
// com.quibbix.quorvixquest.android.InAppPurchaseHelper), without JNI: the Android entry
// points and the desktop sandbox store call these. Main (drawing) thread only.
//
// Outside input is never trusted: an unknown product id is logged and ignored, and an
// answer for a shop that has gone skips whatever needs that shop. Work on a screen runs at
// the next action update, never inside the host's call; a credit itself is booked and saved
// at once.

#include <string>

namespace StoreEntries {

// The purchase of productId completed: its coins are credited and saved.
void getCoinsFromMarket(const std::string& productId);
// Removes the activity indicator of the running scene.
void removeActivityIndicator();
// The shop that asked shows "No Account Exists" and is ready again.
void addDialogIfNoAccountExists();
// The shop that asked enables its buttons again.
void resetCanTouchOtherButton();
// The current buying screen, if any, shows that the store cannot be reached.
void addNoNetworkMessage();

}  // namespace StoreEntries
