package org.kite.lib;

/** The engine's surface view: delivers the back key. */
public final class KiteSurfaceView {
    private KiteSurfaceView() {}

    public static native void handleBackButton();
}
