package com.vexlo.quorvix;

import org.quorvix.jnitest.HostLog;

// Stand-in for the host activity's Twitter calls.
public class Quorvix {
    private final String made;

    public Quorvix() { made = "constructed"; }

    private String how() { return made == null ? "no constructor" : made; }

    public void twitterLogin() { HostLog.add("twitterLogin(" + how() + ")"); }
    public void tweet(String text) { HostLog.add("tweet(" + text + ", " + how() + ")"); }
    public static boolean twitterLoginConformation() {
        HostLog.add("twitterLoginConformation()");
        return HostLog.twitterSignedIn;
    }
}
