package com.vexlo.quorvix;

/** The coin-credit entry of the host. */
public final class Quorvix {
    private Quorvix() {}

    public static native void updateCoinsCount();
}
