// Natives of org.quorvix.jnitest.HostBridgeJniTest: drive JniHostServices, the game's JNI
// implementation of the host services, from inside a real JVM.

#include <jni.h>

#include <string>
#include <vector>

#include "Android/JniHostServices.h"
#include "base/Log.h"
#include "services/jni/NativeCall.h"

namespace {

// Collects the log lines written while it lives.
class LogCapture {
public:
    // The sink keeps a pointer to this object, so it must stay at one address for as long as the
    // sink is set.
    LogCapture() {
        kite::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Runs before the members are destroyed, so the sink is gone by the time lines is freed.
    ~LogCapture() { kite::setLogSink(nullptr); }
    std::vector<std::string> lines;
};

// Keeps the order of the lines; an empty vector gives a zero-length array, not null.
jobjectArray toJava(JNIEnv* env, const std::vector<std::string>& lines) {
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        jstring s = kite::jni::newStringUTF8(env, lines[i]);
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        // The array now holds the string. Dropping the local reference here keeps the number of
        // live ones constant however many lines there are.
        env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(stringClass);
    return out;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    // The VM runs this while loading the library, so the helper has its JavaVM before any native
    // below is called.
    kite::jni::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

JNIEXPORT jobjectArray JNICALL Java_org_quorvix_jnitest_HostBridgeJniTest_nativeCallEverything(JNIEnv* env, jclass) {
    JniHostServices host;
    std::vector<std::string> lines;
    {
        LogCapture log;
        host.showAd(true);
        host.showAd(false);
        host.addBannerAds();
        host.loadInterstitialAd();
        host.showInterstitialAd();
        // Text beyond ASCII: a two-byte character and a four-byte one, which Java stores as a
        // surrogate pair.
        host.logFlurryEvent("Level Completed \xc3\xa9 \xf0\x9f\x98\x80");
        host.logFlurryEventWithParameter("Home Page", "Source", "Multiplayer home page", "", "", "", "", "", "");
        host.changeFlurryUserId("4711");
        host.showRateus();
        host.openLink("http://127.0.0.1:8080/appsharer/index.php?appID=com.quibbix.quorvixquest&feed=Tweet");
        host.openFacebookUrl();
        host.openRateUsUrl();
        host.isNetworkConnected();
        // Needs 47 bits; cut to 32 it would arrive as 0x12345678.
        host.connectToFB(0x7fff12345678);
        host.fetchFriendsList(-2);
        host.logoutOfFB();
        host.sendAppRequest("100004");
        host.postGameInfo("scored 2000");
        host.twitterLogin();
        host.tweet("hello \xc3\xbc");
        host.twitterLoginConformation();
        host.sendInAppRequest(4, "com.quibbix.quorvixquest.2500coinsnew1");
        // Copied out because log ends with this block, while lines is still needed for the
        // conversion.
        lines = log.lines;
    }
    return toJava(env, lines);
}

JNIEXPORT jboolean JNICALL Java_org_quorvix_jnitest_HostBridgeJniTest_nativeIsNetworkConnected(JNIEnv*, jclass) {
    JniHostServices host;
    // Hands the answer itself to Java; nativeCallEverything drops it and returns just the log.
    return host.isNetworkConnected() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_org_quorvix_jnitest_HostBridgeJniTest_nativeTwitterLoginConformation(JNIEnv*, jclass) {
    JniHostServices host;
    return host.twitterLoginConformation() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jobjectArray JNICALL Java_org_quorvix_jnitest_HostBridgeJniTest_nativeShowRateus(JNIEnv* env, jclass) {
    JniHostServices host;
    std::vector<std::string> lines;
    {
        LogCapture log;
        host.showRateus();
        lines = log.lines;
    }
    // The capture has ended, so nothing logged during the conversion gets into the result.
    return toJava(env, lines);
}

}  // extern "C"
