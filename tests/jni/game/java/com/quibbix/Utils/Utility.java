package com.quibbix.Utils;

import java.util.ArrayList;
import java.util.List;

/** The game's utility host class, recording every call as "Method(arg, ...)". */
public final class Utility {
    private static final List<String> calls = new ArrayList<>();
    public static boolean online = true;

    private Utility() {}

    private static synchronized void record(String name, Object... args) {
        StringBuilder b = new StringBuilder(name).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) b.append(", ");
            b.append(args[i]);
        }
        calls.add(b.append(')').toString());
    }

    /** For the other host classes of this test, which record into the same list. */
    public static void recordCall(String name, Object... args) { record(name, args); }

    public static synchronized List<String> calls() { return new ArrayList<>(calls); }

    public static synchronized long count(String text) {
        return calls.stream().filter(text::equals).count();
    }

    public static void ShowAd(boolean show) { record("ShowAd", show); }
    public static void addBannerAds() { record("addBannerAds"); }
    public static void LogFlurryEvent(String name) { record("LogFlurryEvent", name); }
    public static void logFlurryEventWithParameter(String event, String n1, String v1, String n2, String v2,
                                                   String n3, String v3, String n4, String v4) {
        record("logFlurryEventWithParameter", event, n1, v1, n2, v2, n3, v3, n4, v4);
    }
    public static void ChangeFlurryuserId(String id) { record("ChangeFlurryuserId", id); }
    public static void showRateus() { record("showRateus"); }
    public static void loadInterstitialAd() { record("loadInterstitialAd"); }
    public static void showInterstitialAd() { record("showInterstitialAd"); }
    public static boolean isConnectedToNetwork() { record("isConnectedToNetwork"); return online; }
    public static void openURLLink(String url) { record("openURLLink", url); }
    public static void openFacebookUrl() { record("openFacebookUrl"); }
    public static void openRateUsUrl() { record("openRateUsUrl"); }
}
