package org.kite.lib;

/** The engine's renderer host class: drawing surface, frames, touches, pause and resume. */
public final class KiteRenderer {
    private KiteRenderer() {}

    public static native void nativeSetResourceRoot(String dir);
    public static native void nativeSetDataDir(String dir);
    public static native void nativeSetFixedFrameTime(float seconds);
    public static native void nativeInit(int width, int height);
    public static native void nativeRender();
    public static native boolean nativeRenderIfChanged();
    public static native float nativeSecondsUntilNextFrame();
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesMove(int id, float x, float y);
    public static native void nativeTouchesEnd(int id, float x, float y);
    public static native void nativeTouchesCancel(int id, float x, float y);
    public static native void nativeOnPause();
    public static native void nativeOnResume();
}
