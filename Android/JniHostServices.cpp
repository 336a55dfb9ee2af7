/*
 * Turns each host service call into one JNI call on a Java class. The public methods choose the
 * class, method name and signature and pass a lambda that makes the actual call; callStatic and
 * callOnNewInstance wrap that lambda with the lookup, the exception check and the release of
 * references. A false result from these helpers means the lambda never ran, which the public
 * methods use for logging and for their default answers. Nothing is cached between calls, so each
 * one pays for a fresh lookup.
 */
#include "Android/JniHostServices.h"

#include <jni.h>

#include <initializer_list>
#include <vector>

#include "Classes/QVLog.h"
#include "services/jni/NativeCall.h"

namespace {

using kite::jni::MethodInfo;

// Java strings made for one call, released when it returns.
class JavaStrings {
public:
    // The texts are read only during construction, so pointers to the caller's strings are enough.
    // Index i of the result matches the i-th text in the list.
    JavaStrings(JNIEnv* env, std::initializer_list<const std::string*> texts) : env_(env) {
        for (const std::string* t : texts) strings_.push_back(kite::jni::newStringUTF8(env, *t));
    }
    // Runs when the calling lambda ends, before the exception check in the wrapper. That order is
    // allowed, since DeleteLocalRef is one of the few JNI functions that may be called with an
    // exception pending.
    ~JavaStrings() {
        for (jstring s : strings_)
            if (s) env_->DeleteLocalRef(s);
    }
    // A copy would delete the same local references a second time in its destructor.
    JavaStrings(const JavaStrings&) = delete;
    JavaStrings& operator=(const JavaStrings&) = delete;
    jstring operator[](std::size_t i) const { return strings_[i]; }

private:
    JNIEnv* env_;
    std::vector<jstring> strings_;
};

// The host's exceptions are not the game's business, but one left pending would poison the
// next JNI call on this thread.
void clearHostException(JNIEnv* env, const char* method) {
    // Must run straight after the host call: apart from a small set of cleanup and exception
    // functions, JNI calls are not permitted while an exception is pending.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        QVLOG("the host's %s threw; ignored", method);
    }
}

// Static method call: looks the method up, runs `call`, releases the class. false when the
// class or method is missing (or there is no Java environment): the call was skipped.
template <class Call>
bool callStatic(const char* cls, const char* method, const char* signature, Call&& call) {
    MethodInfo info;
    // On failure there is nothing to release here, and info must not be used.
    if (!kite::jni::getStaticMethodInfo(info, cls, method, signature)) return false;
    call(info);
    // The class reference is still needed until the lambda is done, so the release comes last. A
    // host method that throws still counts as called: the result is true and the caller logs no
    // missing method.
    clearHostException(info.env, method);
    kite::jni::releaseMethod(info);
    return true;
}

// Instance method call on an instance allocated without running its constructor.
template <class Call>
bool callOnNewInstance(const char* cls, const char* method, const char* signature, Call&& call) {
    MethodInfo info;
    if (!kite::jni::getMethodInfo(info, cls, method, signature)) return false;
    // AllocObject skips the Java constructor and field initialisers, so the host method sees an
    // object whose fields hold only Java defaults: null, 0 or false. Host methods called this way
    // must not rely on instance state.
    jobject instance = info.env->AllocObject(info.classID);
    if (instance) {
        call(info, instance);
        clearHostException(info.env, method);
        // Only the local reference goes; the Java object lives on if the host method stored it
        // somewhere.
        info.env->DeleteLocalRef(instance);
    } else {
        // A failed allocation leaves its own exception pending, which has to be cleared before the
        // class is released and the game goes on.
        clearHostException(info.env, method);
        QVLOG("could not make an instance for %s", method);
    }
    kite::jni::releaseMethod(info);
    // A failed allocation gives false just like a missing method, so callers treat both as a
    // skipped call.
    return instance != nullptr;
}

bool callStaticVoid(const char* cls, const char* method) {
    // "()V" means no arguments and no result; the method on the Java side has to match it exactly
    // or the lookup fails.
    return callStatic(cls, method, "()V", [](MethodInfo& t) { t.env->CallStaticVoidMethod(t.classID, t.methodID); });
}

bool callStaticString(const char* cls, const char* method, const std::string& text) {
    return callStatic(cls, method, "(Ljava/lang/String;)V", [&](MethodInfo& t) {
        // The wrapper object must outlive the call on the next line, because the Java string
        // reference is valid only until its destructor runs.
        JavaStrings s(t.env, {&text});
        t.env->CallStaticVoidMethod(t.classID, t.methodID, s[0]);
    });
}

// Expects exactly one argument, the label to print.
constexpr const char* kNotFound = "Failed to find static method id of %s";

// One event name plus four name/value pairs makes 1 + 4 * 2 = 9 strings.
constexpr const char* kNineStrings =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
    "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

}  // namespace

// ---- General-purpose calls (com.quibbix.Utils/Utility) ---------------------------
// Each logs the label the host contract gives when the method is missing; the three
// without one stay silent.

void JniHostServices::showAd(bool show) {
    bool called = callStatic(kUtilityClass, "ShowAd", "(Z)V", [&](MethodInfo& t) {
        // The call is variadic, so the compiler does not convert arguments to fit the signature;
        // the casts in this class make each one match its letter, here Z for a boolean.
        t.env->CallStaticVoidMethod(t.classID, t.methodID, static_cast<jboolean>(show ? JNI_TRUE : JNI_FALSE));
    });
    if (!called) QVLOG(kNotFound, "sendInAppRequest");
}

void JniHostServices::addBannerAds() { callStaticVoid(kUtilityClass, "addBannerAds"); }

void JniHostServices::loadInterstitialAd() {
    if (!callStaticVoid(kUtilityClass, "loadInterstitialAd")) QVLOG(kNotFound, "loadInterstitialAd");
}

void JniHostServices::showInterstitialAd() {
    if (!callStaticVoid(kUtilityClass, "showInterstitialAd")) QVLOG(kNotFound, "showInterstitialAd");
}

void JniHostServices::logFlurryEvent(const std::string& name) {
    if (!callStaticString(kUtilityClass, "LogFlurryEvent", name)) QVLOG(kNotFound, "log flurry event");
}

void JniHostServices::logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                                  const std::string& value1, const std::string& name2,
                                                  const std::string& value2, const std::string& name3,
                                                  const std::string& value3, const std::string& name4,
                                                  const std::string& value4) {
    bool called = callStatic(kUtilityClass, "logFlurryEventWithParameter", kNineStrings, [&](MethodInfo& t) {
        // The order is the Java parameter order: s[0] is the event, s[1] and s[2] the first pair,
        // s[7] and s[8] the fourth. Unused pairs still travel as strings, since the signature has
        // a fixed length.
        JavaStrings s(t.env, {&event, &name1, &value1, &name2, &value2, &name3, &value3, &name4, &value4});
        t.env->CallStaticVoidMethod(t.classID, t.methodID, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
    });
    if (!called) QVLOG("Failed to find static method id of logFlurryEvent with parameter");
}

void JniHostServices::changeFlurryUserId(const std::string& id) {
    if (!callStaticString(kUtilityClass, "ChangeFlurryuserId", id)) QVLOG(kNotFound, "ChangeFlurryuserId");
}

void JniHostServices::showRateus() {
    if (!callStaticVoid(kUtilityClass, "showRateus")) QVLOG(kNotFound, "showRateus");
}

void JniHostServices::openLink(const std::string& url) {
    if (!callStaticString(kUtilityClass, "openURLLink", url)) QVLOG(kNotFound, "openFBScoreLink");
}

void JniHostServices::openFacebookUrl() { callStaticVoid(kUtilityClass, "openFacebookUrl"); }

void JniHostServices::openRateUsUrl() { callStaticVoid(kUtilityClass, "openRateUsUrl"); }

bool JniHostServices::isNetworkConnected() {
    // Stays false when the lambda is skipped, so a missing method reads as offline.
    bool connected = false;
    bool called = callStatic(kUtilityClass, "isConnectedToNetwork", "()Z", [&](MethodInfo& t) {
        connected = t.env->CallStaticBooleanMethod(t.classID, t.methodID) == JNI_TRUE;
    });
    if (!called) QVLOG(kNotFound, "sendInAppRequest");
    return connected;
}

// ---- Facebook ------------------------------------------------------------------
// Feature calls log the host method's own name when it is missing.

void JniHostServices::connectToFB(ScreenHandle screen) {
    bool called = callOnNewInstance(kFacebookClass, "connectToFB", "(J)V", [&](MethodInfo& t, jobject o) {
        // The J in the signature takes a 64-bit value, hence the cast to jlong. The handle is
        // passed as a plain number, not as an object reference, and the host hands it back with
        // its answer.
        t.env->CallVoidMethod(o, t.methodID, static_cast<jlong>(screen));
    });
    if (!called) QVLOG(kNotFound, "connectToFB");
}

void JniHostServices::fetchFriendsList(ScreenHandle screen) {
    bool called = callOnNewInstance(kFacebookClass, "fetchFriendsList", "(J)V", [&](MethodInfo& t, jobject o) {
        t.env->CallVoidMethod(o, t.methodID, static_cast<jlong>(screen));
    });
    if (!called) QVLOG(kNotFound, "fetchFriendsList");
}

void JniHostServices::logoutOfFB() {
    if (!callStaticVoid(kFacebookClass, "logoutOfFB")) QVLOG(kNotFound, "logoutOfFB");
}

void JniHostServices::sendAppRequest(const std::string& facebookId) {
    if (!callStaticString(kFacebookClass, "sendAppRequest", facebookId)) QVLOG(kNotFound, "sendAppRequest");
}

void JniHostServices::postGameInfo(const std::string& info) {
    if (!callStaticString(kWallPostClass, "postGameInfo", info)) QVLOG(kNotFound, "postGameInfo");
}

// ---- Twitter -------------------------------------------------------------------

void JniHostServices::twitterLogin() {
    bool called = callOnNewInstance(kTwitterClass, "twitterLogin", "()V",
                                    [](MethodInfo& t, jobject o) { t.env->CallVoidMethod(o, t.methodID); });
    if (!called) QVLOG(kNotFound, "twitterLogin");
}

void JniHostServices::tweet(const std::string& text) {
    bool called = callOnNewInstance(kTwitterClass, "tweet", "(Ljava/lang/String;)V", [&](MethodInfo& t, jobject o) {
        JavaStrings s(t.env, {&text});
        t.env->CallVoidMethod(o, t.methodID, s[0]);
    });
    if (!called) QVLOG(kNotFound, "tweet");
}

bool JniHostServices::twitterLoginConformation() {
    // False covers two cases, a host that answers no and a host method that is missing; only the
    // log tells them apart.
    bool signedIn = false;
    bool called = callStatic(kTwitterClass, "twitterLoginConformation", "()Z", [&](MethodInfo& t) {
        signedIn = t.env->CallStaticBooleanMethod(t.classID, t.methodID) == JNI_TRUE;
    });
    if (!called) QVLOG(kNotFound, "twitterLoginConformation");
    return signedIn;
}

// ---- Purchases -----------------------------------------------------------------

void JniHostServices::sendInAppRequest(int kind, const std::string& productId) {
    bool called = callStatic(kPurchaseClass, "sendInAppRequest", "(ILjava/lang/String;)V", [&](MethodInfo& t) {
        JavaStrings s(t.env, {&productId});
        t.env->CallStaticVoidMethod(t.classID, t.methodID, static_cast<jint>(kind), s[0]);
    });
    if (!called) QVLOG(kNotFound, "sendInAppRequest");
}
