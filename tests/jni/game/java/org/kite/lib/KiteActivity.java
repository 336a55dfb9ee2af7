package org.kite.lib;

/** The engine's activity: banner height, notification start, blocking-layer removal. */
public final class KiteActivity {
    private KiteActivity() {}

    public static native void removeLevelEndBlockingLayer();
    public static native void setAdHeight(int pixels);
    public static native void CallMultiPlayerOnNotification();
}
