package com.quibbix.quorvixquest.push;

/** The push receiver: registration id and poke notices. */
public final class IntentReceiver {
    private IntentReceiver() {}

    public static native void setAndroidPushId(String id);
    public static native void callRefreshWhenPokeReceived();
}
