#pragma once
// What the host's native entries do, without JNI: the Android entry points translate their
// arguments and call these, and so do the desktop host and the tests, so every host reaches
// the same code. Main (drawing) thread only.
//
// Host callbacks never act on a screen inside the host's call: where a screen has to
// react, its handler runs at the next action update.

#include <cstdint>
#include <string>
#include <vector>

class GameApp;

namespace HostEntries {

// The renderer's drawing surface exists (width x height pixels). First call: frame size,
// the application object and the launch. Later calls (the surface was re-created): the
// textures are drawn again from their files and "event_come_to_foreground" is posted.
// Without a renderer of its own the host gets the engine's headless one.
void rendererInit(int width, int height);
// Before the drawing surface exists, when the host knows its size (width x height pixels)
// and how many halved copies its renderer keeps of each picture: the launch screen's
// pictures are decoded meanwhile, so the first frame does not wait for them.
void prepareLaunch(int width, int height, int halvedLevels);
// One frame, with the time elapsed since the previous one (clamped to a quarter second),
// or with the fixed frame time when one is set. The frame is drawn whatever happened.
void renderFrame();
// The same frame, drawn only when something could have changed the picture since the last
// drawn one; true when it was drawn. For a host that keeps its last picture on screen and
// presents only what was drawn.
bool renderFrameIfChanged();
// Seconds until a frame can change the picture without input: 0 while something moves,
// the time to the next timer, or a negative number when only input can (so a host that
// renders on demand knows when to ask next; every touch asks as well).
double secondsUntilNextFrame();
// Every renderFrame() advances the game by exactly this many seconds (0: the wall clock).
// Hosts that drive the game by hand (the JVM test, recordings) use it.
void setFixedFrameTime(float seconds);
// One frame of dt seconds (hosts and tests with their own clock), always drawn.
void renderFrame(float dt);
// Touches, in frame pixels with the origin at the top left.
void touchesBegin(int id, float x, float y);
void touchesMove(int id, float x, float y);
void touchesEnd(int id, float x, float y);
void touchesCancel(int id, float x, float y);
// The host activity paused and resumed: the application's background and foreground.
void pause();
void resume();

// The back key (both host classes that deliver it).
void handleBackButton();
void removeLevelEndBlockingLayer();
// Banner height in frame pixels, for screens created afterwards.
void setAdHeight(int pixels);
// The app was opened from a notification: the launch screen leads to the multiplayer hub.
void callMultiPlayerOnNotification();
// The host's 50-coin credit.
void updateCoinsCount();
// Stores the push registration id under "androidPushId" and flushes the store.
void setAndroidPushId(const std::string& id);
// The current RefreshScene, if any, refreshes at the next action update.
void callRefreshWhenPokeReceived();

// --- Facebook: the host's answers to a screen's login and friend-list requests ------------
// The last argument is the handle the screen gave with the request (Classes/ScreenRegistry.h);
// an answer for a handle that is unknown or already answered does nothing. The screen's
// reaction runs at its next action update where it is more than bookkeeping.

// The login succeeded: the player's name, Facebook id, gender, picture address, push id
// and two further strings. An empty name ends the flow as a cancel does.
void getUserInfo(const std::string& name, const std::string& facebookId, const std::string& gender,
                 const std::string& pictureUrl, const std::string& pushId, const std::string& extra1,
                 const std::string& extra2, std::int64_t screen);
// The login was cancelled or failed: the indicator goes at once, the screen's cancel hook
// runs at the next update.
void faceBookLoginCancel(std::int64_t screen);
// The host found no network: the screen's "Failed" / "No Network found" dialog.
void addNoNetworkDialogForFacebookCommmonScreen(std::int64_t screen);
// The friend lists: names and ids of friends without the game, then of friends with it.
// Each pair of lists is read while both have an element.
void addFriendsList(const std::vector<std::string>& notInstalledNames,
                    const std::vector<std::string>& notInstalledIds, const std::vector<std::string>& installedNames,
                    const std::vector<std::string>& installedIds, std::int64_t screen);
// The host has no friend list to give: the screen's list-loaded hook runs.
void addDialogIfFreindlistIsNull(std::int64_t screen);

// The application object made by the first rendererInit (nullptr before).
GameApp* application();
// Whether the first rendererInit has run.
bool isLaunched();
// Forgets the application object and the headless renderer (process end, tests). The
// director itself is the caller's to destroy.
void shutdown();

}  // namespace HostEntries
