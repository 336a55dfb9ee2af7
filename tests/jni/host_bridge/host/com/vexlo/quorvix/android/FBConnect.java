package com.vexlo.quorvix.android;

import org.quorvix.jnitest.HostLog;

// Stand-in for the host class that posts on the player's wall.
public class FBConnect {
    public static void postGameInfo(String info) { HostLog.add("postGameInfo(" + info + ")"); }
}
