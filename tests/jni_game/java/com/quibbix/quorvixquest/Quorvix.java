package com.quibbix.quorvixquest;

/** The game's activity: delivers the back key. */
public final class Quorvix {
    private Quorvix() {}

    public static native void handleBackButton();
}
