package com.quibbix.Utils;

import org.quorvix.jnitest.HostLog;

// Stand-in for the host's utility class: records each call.
public class Utility {
    public static void ShowAd(boolean show) { HostLog.add("ShowAd(" + show + ")"); }
    public static void addBannerAds() { HostLog.add("addBannerAds()"); }
    public static void LogFlurryEvent(String name) { HostLog.add("LogFlurryEvent(" + name + ")"); }
    public static void logFlurryEventWithParameter(String event, String n1, String v1, String n2, String v2,
                                                   String n3, String v3, String n4, String v4) {
        HostLog.add("logFlurryEventWithParameter(" + String.join("|", event, n1, v1, n2, v2, n3, v3, n4, v4) + ")");
    }
    public static void ChangeFlurryuserId(String id) { HostLog.add("ChangeFlurryuserId(" + id + ")"); }
    public static void showRateus() {
        HostLog.add("showRateus()");
        if (HostLog.throwOnRate) throw new IllegalStateException("rating not available");
    }
    public static void loadInterstitialAd() { HostLog.add("loadInterstitialAd()"); }
    public static void showInterstitialAd() { HostLog.add("showInterstitialAd()"); }
    public static boolean isConnectedToNetwork() {
        HostLog.add("isConnectedToNetwork()");
        return HostLog.connected;
    }
    public static void openURLLink(String url) { HostLog.add("openURLLink(" + url + ")"); }
    public static void openFacebookUrl() { HostLog.add("openFacebookUrl()"); }
    public static void openRateUsUrl() { HostLog.add("openRateUsUrl()"); }
}
