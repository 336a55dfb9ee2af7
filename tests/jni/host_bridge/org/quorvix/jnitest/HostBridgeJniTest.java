package org.quorvix.jnitest;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

// Drives the game's JNI host services from a real JVM (run with -Xcheck:jni).
//   "present": the stand-in host classes are on the class path; every call must arrive with
//              its arguments, and the boolean queries must return the host's answers.
//   "absent":  no host classes; every call is skipped with its "not found" log line.
public class HostBridgeJniTest {
    static { System.loadLibrary("qvhostbridge_test"); }

    // Makes every host call once (arguments fixed in the native side); returns the log lines.
    static native String[] nativeCallEverything();
    static native boolean nativeIsNetworkConnected();
    static native boolean nativeTwitterLoginConformation();
    // showRateus alone; returns the log lines.
    static native String[] nativeShowRateus();

    static int checks = 0, failures = 0;

    static void check(boolean ok, String what) {
        checks++;
        if (!ok) {
            failures++;
            System.out.println("FAILED: " + what);
        }
    }

    static void checkEqual(List<String> got, List<String> want, String what) {
        check(got.equals(want), what + "\n  got:  " + got + "\n  want: " + want);
    }

    static void present() {
        String[] log = nativeCallEverything();
        checkEqual(Arrays.asList(log), List.of(), "no log lines when every method exists");
        checkEqual(HostLog.calls, List.of(
            "ShowAd(true)",
            "ShowAd(false)",
            "addBannerAds()",
            "loadInterstitialAd()",
            "showInterstitialAd()",
            "LogFlurryEvent(Level Completed \u00e9 \ud83d\ude00)",
            "logFlurryEventWithParameter(Home Page|Source|Multiplayer home page||||||)",
            "ChangeFlurryuserId(4711)",
            "showRateus()",
            "openURLLink(http://127.0.0.1:8080/appsharer/index.php?appID=com.quibbix.quorvixquest&feed=Tweet)",
            "openFacebookUrl()",
            "openRateUsUrl()",
            "isConnectedToNetwork()",
            "connectToFB(140733498807928, no constructor)",
            "fetchFriendsList(-2, no constructor)",
            "logoutOfFB()",
            "sendAppRequest(100004)",
            "postGameInfo(scored 2000)",
            "twitterLogin(no constructor)",
            "tweet(hello \u00fc, no constructor)",
            "twitterLoginConformation()",
            "sendInAppRequest(4, com.quibbix.quorvixquest.2500coinsnew1)"), "every call arrives in order");

        HostLog.connected = true;
        check(nativeIsNetworkConnected(), "network up is reported");
        HostLog.connected = false;
        check(!nativeIsNetworkConnected(), "network down is reported");
        HostLog.twitterSignedIn = true;
        check(nativeTwitterLoginConformation(), "Twitter sign-in is reported");
        HostLog.twitterSignedIn = false;
        check(!nativeTwitterLoginConformation(), "Twitter sign-out is reported");

        // A host method that throws: the call ends, the exception is cleared and logged, and
        // the next call works.
        HostLog.throwOnRate = true;
        HostLog.calls.clear();
        String[] thrown = nativeShowRateus();
        HostLog.connected = true;
        check(nativeIsNetworkConnected(), "a call after a host exception works");
        checkEqual(HostLog.calls, List.of("showRateus()", "isConnectedToNetwork()"), "calls around the exception");
        check(thrown.length == 1 && thrown[0].endsWith(":: the host's showRateus threw; ignored"),
              "the exception is logged: " + Arrays.toString(thrown));
    }

    static void absent() {
        String[] log = nativeCallEverything();
        check(HostLog.calls.isEmpty(), "nothing reaches a missing host");
        // {function of the game, label}; the calls without a label log nothing.
        String[][] want = {
            {"showAd(bool)", "sendInAppRequest"},
            {"showAd(bool)", "sendInAppRequest"},
            {"loadInterstitialAd()", "loadInterstitialAd"},
            {"showInterstitialAd()", "showInterstitialAd"},
            {"logFlurryEvent(", "log flurry event"},
            {"logFlurryEventWithParameter(", "logFlurryEvent with parameter"},
            {"changeFlurryUserId(", "ChangeFlurryuserId"},
            {"showRateus()", "showRateus"},
            {"openLink(", "openFBScoreLink"},
            {"isNetworkConnected()", "sendInAppRequest"},
            {"connectToFB(", "connectToFB"},
            {"fetchFriendsList(", "fetchFriendsList"},
            {"logoutOfFB()", "logoutOfFB"},
            {"sendAppRequest(", "sendAppRequest"},
            {"postGameInfo(", "postGameInfo"},
            {"twitterLogin()", "twitterLogin"},
            {"tweet(", "tweet"},
            {"twitterLoginConformation()", "twitterLoginConformation"},
            {"sendInAppRequest(", "sendInAppRequest"},
        };
        check(log.length == want.length, "one log line per labelled call: " + Arrays.toString(log));
        for (int i = 0; i < Math.min(log.length, want.length); i++) {
            String line = log[i];
            check(line.startsWith("JniHostServices.cpp|") && line.contains("JniHostServices::" + want[i][0])
                      && line.endsWith(":: Failed to find static method id of " + want[i][1]),
                  "log line " + i + ": " + line);
        }
        check(!nativeIsNetworkConnected(), "a missing host means no network");
        check(!nativeTwitterLoginConformation(), "a missing host means no Twitter sign-in");
    }

    public static void main(String[] args) {
        String mode = args.length > 0 ? args[0] : "";
        if (mode.equals("present")) present();
        else if (mode.equals("absent")) absent();
        else check(false, "mode must be present or absent, not '" + mode + "'");
        if (failures > 0) {
            System.out.println("host bridge jni: " + failures + " of " + checks + " checks FAILED");
            System.exit(1);
        }
        System.out.println("host bridge jni (" + mode + "): all " + checks + " checks passed");
    }
}
