package com.quibbix.quorvixquest.android;

import org.quorvix.jnitest.HostLog;

// Stand-in for the host's store class.
public class InAppPurchaseHelper {
    public static void sendInAppRequest(int kind, String productId) {
        HostLog.add("sendInAppRequest(" + kind + ", " + productId + ")");
    }
}
