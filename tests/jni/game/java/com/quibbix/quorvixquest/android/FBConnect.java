package com.quibbix.quorvixquest.android;

import com.quibbix.Utils.Utility;

/**
 * The Facebook host class: login and friend-list requests are recorded with the screen
 * handle the game passed (the last one is kept for the answers); the answers are natives.
 */
public final class FBConnect {
    private static long lastScreen;

    private FBConnect() {}

    public static synchronized long lastScreen() { return lastScreen; }

    private static synchronized void keep(long screen) { lastScreen = screen; }

    // The game calls these on an instance it makes without running a constructor.
    public void connectToFB(long screen) {
        keep(screen);
        Utility.recordCall("connectToFB", screen);
    }
    public void fetchFriendsList(long screen) {
        keep(screen);
        Utility.recordCall("fetchFriendsList", screen);
    }
    public static void logoutOfFB() { Utility.recordCall("logoutOfFB"); }
    public static void sendAppRequest(String facebookId) { Utility.recordCall("sendAppRequest", facebookId); }

    public static native void addNoNetworkDialogForFacebookCommmonScreen(long screen);
    public static native void addFriendsList(String[] notInstalledNames, String[] notInstalledIds,
                                             String[] installedNames, String[] installedIds, long screen);
    public static native void addDialogIfFreindlistIsNull(long screen);
}
