package com.quibbix.quorvixquest;

/** The game's activity: delivers the back key and the Facebook login's outcome. */
public final class Quorvix {
    private Quorvix() {}

    public static native void handleBackButton();
    public static native void getUserInfo(String name, String facebookId, String gender, String pictureUrl,
                                          String pushId, String extra1, String extra2, long screen);
    public static native void faceBookLoginCancel(long screen);
}
