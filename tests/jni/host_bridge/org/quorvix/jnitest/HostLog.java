package org.quorvix.jnitest;

import java.util.ArrayList;
import java.util.List;

// What the stand-in host classes were asked, and how they answer.
public final class HostLog {
    private HostLog() {}

    public static final List<String> calls = new ArrayList<>();
    public static boolean connected = true;
    public static boolean twitterSignedIn = false;
    public static boolean throwOnRate = false;

    public static void add(String call) { calls.add(call); }
}
