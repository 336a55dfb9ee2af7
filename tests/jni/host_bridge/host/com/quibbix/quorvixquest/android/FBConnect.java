package com.quibbix.quorvixquest.android;

import org.quorvix.jnitest.HostLog;

// Stand-in for the host's Facebook class. The library calls the instance methods on an
// instance made without running the constructor, which the field below reveals.
public class FBConnect {
    private final String made;

    public FBConnect() { made = "constructed"; }

    private String how() { return made == null ? "no constructor" : made; }

    public void connectToFB(long screen) { HostLog.add("connectToFB(" + screen + ", " + how() + ")"); }
    public void fetchFriendsList(long screen) { HostLog.add("fetchFriendsList(" + screen + ", " + how() + ")"); }
    public static void logoutOfFB() { HostLog.add("logoutOfFB()"); }
    public static void sendAppRequest(String facebookId) { HostLog.add("sendAppRequest(" + facebookId + ")"); }
}
