package com.quibbix.quorvixquest.android;

import com.quibbix.Utils.Utility;

/** The store's host class: purchase requests are recorded, the store's answers are natives. */
public final class InAppPurchaseHelper {
    private InAppPurchaseHelper() {}

    public static void sendInAppRequest(int kind, String productId) {
        Utility.recordCall("sendInAppRequest", kind, productId);
    }

    public static native void getCoinsFromMarket(String productId);
    public static native void removeActivityIndicator();
    public static native void addDialogIfNoAccountExists();
    public static native void resetCanTouchOtherButton();
    public static native void addNoNetworkMessage();
}
