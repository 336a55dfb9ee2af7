#pragma once
// The host-facing half of the Facebook screens on Android: the native entries through which
// the Java host answers a screen's Facebook login and friend-list requests. Each one only
// turns its Java arguments into the game's own and calls the matching entry of
// Classes/HostEntries.h, where the screen is found by its handle (the last argument).
//
//   com.quibbix.quorvixquest.Quorvix
//     getUserInfo(String name, String id, String gender, String pictureUrl, String pushId,
//                 String extra1, String extra2, long screen)
//     faceBookLoginCancel(long screen)
//   com.quibbix.quorvixquest.android.FBConnect
//     addNoNetworkDialogForFacebookCommmonScreen(long screen)
//     addFriendsList(String[] notInstalledNames, String[] notInstalledIds,
//                    String[] installedNames, String[] installedIds, long screen)
//     addDialogIfFreindlistIsNull(long screen)
//
// The calls the other way (connectToFB, fetchFriendsList, logoutOfFB) are JniHostServices'.

#include <jni.h>

#include <string>
#include <vector>

namespace FacebookNatives {

// The strings of a Java String[], in order, up to the first element the host left null (a
// null array gives none). Local references are released element by element, so a long
// list does not fill the local reference table.
std::vector<std::string> stringsFromJava(JNIEnv* env, jobjectArray array);

}  // namespace FacebookNatives
