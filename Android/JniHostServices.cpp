#include "JniHostServices.h"

#include <jni.h>

#include <initializer_list>
#include <vector>

#include "QVLog.h"
#include "services/jni/NativeCall.h"

namespace {

using kite::jni::MethodInfo;

void logNotFound(const char* label) {
    if (label) QVLOG("Failed to find static method id of %s", label);
}

// Java strings made for one call, released when it returns.
class JavaStrings {
public:
    JavaStrings(JNIEnv* env, std::initializer_list<const std::string*> texts) : env_(env) {
        for (const std::string* t : texts) strings_.push_back(kite::jni::newStringUTF8(env, *t));
    }
    ~JavaStrings() {
        for (jstring s : strings_)
            if (s) env_->DeleteLocalRef(s);
    }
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
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        QVLOG("the host's %s threw; ignored", method);
    }
}

// Static method call: looks the method up, runs `call`, releases the class.
template <class Call>
bool callStatic(const char* cls, const char* method, const char* signature, const char* label, Call&& call) {
    MethodInfo info;
    if (!kite::jni::getStaticMethodInfo(info, cls, method, signature)) {
        logNotFound(label);
        return false;
    }
    call(info);
    clearHostException(info.env, method);
    kite::jni::releaseMethod(info);
    return true;
}

// Instance method call on an instance allocated without running its constructor.
template <class Call>
bool callOnNewInstance(const char* cls, const char* method, const char* signature, const char* label,
                       Call&& call) {
    MethodInfo info;
    if (!kite::jni::getMethodInfo(info, cls, method, signature)) {
        logNotFound(label);
        return false;
    }
    jobject instance = info.env->AllocObject(info.classID);
    if (instance) {
        call(info, instance);
        clearHostException(info.env, method);
        info.env->DeleteLocalRef(instance);
    } else {
        clearHostException(info.env, method);
        QVLOG("could not make an instance for %s", method);
    }
    kite::jni::releaseMethod(info);
    return instance != nullptr;
}

void callStaticVoid(const char* cls, const char* method, const char* label) {
    callStatic(cls, method, "()V", label,
               [](MethodInfo& t) { t.env->CallStaticVoidMethod(t.classID, t.methodID); });
}

void callStaticString(const char* cls, const char* method, const char* label, const std::string& text) {
    callStatic(cls, method, "(Ljava/lang/String;)V", label, [&](MethodInfo& t) {
        JavaStrings s(t.env, {&text});
        t.env->CallStaticVoidMethod(t.classID, t.methodID, s[0]);
    });
}

constexpr const char* kNineStrings =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
    "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

}  // namespace

// ---- General-purpose calls (com.quibbix.Utils/Utility) ---------------------------

void JniHostServices::showAd(bool show) {
    callStatic(kUtilityClass, "ShowAd", "(Z)V", "sendInAppRequest", [&](MethodInfo& t) {
        t.env->CallStaticVoidMethod(t.classID, t.methodID, static_cast<jboolean>(show ? JNI_TRUE : JNI_FALSE));
    });
}

void JniHostServices::addBannerAds() { callStaticVoid(kUtilityClass, "addBannerAds", nullptr); }

void JniHostServices::loadInterstitialAd() {
    callStaticVoid(kUtilityClass, "loadInterstitialAd", "loadInterstitialAd");
}

void JniHostServices::showInterstitialAd() {
    callStaticVoid(kUtilityClass, "showInterstitialAd", "showInterstitialAd");
}

void JniHostServices::logFlurryEvent(const std::string& name) {
    callStaticString(kUtilityClass, "LogFlurryEvent", "log flurry event", name);
}

void JniHostServices::logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                                  const std::string& value1, const std::string& name2,
                                                  const std::string& value2, const std::string& name3,
                                                  const std::string& value3, const std::string& name4,
                                                  const std::string& value4) {
    callStatic(kUtilityClass, "logFlurryEventWithParameter", kNineStrings, "logFlurryEvent with parameter",
               [&](MethodInfo& t) {
                   JavaStrings s(t.env, {&event, &name1, &value1, &name2, &value2, &name3, &value3, &name4,
                                         &value4});
                   t.env->CallStaticVoidMethod(t.classID, t.methodID, s[0], s[1], s[2], s[3], s[4], s[5], s[6],
                                               s[7], s[8]);
               });
}

void JniHostServices::changeFlurryUserId(const std::string& id) {
    callStaticString(kUtilityClass, "ChangeFlurryuserId", "ChangeFlurryuserId", id);
}

void JniHostServices::showRateus() { callStaticVoid(kUtilityClass, "showRateus", "showRateus"); }

void JniHostServices::openLink(const std::string& url) {
    callStaticString(kUtilityClass, "openURLLink", "openFBScoreLink", url);
}

void JniHostServices::openFacebookUrl() { callStaticVoid(kUtilityClass, "openFacebookUrl", nullptr); }

void JniHostServices::openRateUsUrl() { callStaticVoid(kUtilityClass, "openRateUsUrl", nullptr); }

bool JniHostServices::isNetworkConnected() {
    bool connected = false;
    callStatic(kUtilityClass, "isConnectedToNetwork", "()Z", "sendInAppRequest", [&](MethodInfo& t) {
        connected = t.env->CallStaticBooleanMethod(t.classID, t.methodID) == JNI_TRUE;
    });
    return connected;
}

// ---- Facebook ------------------------------------------------------------------

void JniHostServices::connectToFB(ScreenHandle screen) {
    callOnNewInstance(kFacebookClass, "connectToFB", "(J)V", "connectToFB", [&](MethodInfo& t, jobject o) {
        t.env->CallVoidMethod(o, t.methodID, static_cast<jlong>(screen));
    });
}

void JniHostServices::fetchFriendsList(ScreenHandle screen) {
    callOnNewInstance(kFacebookClass, "fetchFriendsList", "(J)V", "fetchFriendsList",
                      [&](MethodInfo& t, jobject o) { t.env->CallVoidMethod(o, t.methodID, static_cast<jlong>(screen)); });
}

void JniHostServices::logoutOfFB() { callStaticVoid(kFacebookClass, "logoutOfFB", "logoutOfFB"); }

void JniHostServices::sendAppRequest(const std::string& facebookId) {
    callStaticString(kFacebookClass, "sendAppRequest", "sendAppRequest", facebookId);
}

void JniHostServices::postGameInfo(const std::string& info) {
    callStaticString(kWallPostClass, "postGameInfo", "postGameInfo", info);
}

// ---- Twitter -------------------------------------------------------------------

void JniHostServices::twitterLogin() {
    callOnNewInstance(kTwitterClass, "twitterLogin", "()V", "twitterLogin",
                      [](MethodInfo& t, jobject o) { t.env->CallVoidMethod(o, t.methodID); });
}

void JniHostServices::tweet(const std::string& text) {
    callOnNewInstance(kTwitterClass, "tweet", "(Ljava/lang/String;)V", "tweet", [&](MethodInfo& t, jobject o) {
        JavaStrings s(t.env, {&text});
        t.env->CallVoidMethod(o, t.methodID, s[0]);
    });
}

bool JniHostServices::twitterLoginConformation() {
    bool signedIn = false;
    callStatic(kTwitterClass, "twitterLoginConformation", "()Z", "twitterLoginConformation", [&](MethodInfo& t) {
        signedIn = t.env->CallStaticBooleanMethod(t.classID, t.methodID) == JNI_TRUE;
    });
    return signedIn;
}

// ---- Purchases -----------------------------------------------------------------

void JniHostServices::sendInAppRequest(int kind, const std::string& productId) {
    callStatic(kPurchaseClass, "sendInAppRequest", "(ILjava/lang/String;)V", "sendInAppRequest",
               [&](MethodInfo& t) {
                   JavaStrings s(t.env, {&productId});
                   t.env->CallStaticVoidMethod(t.classID, t.methodID, static_cast<jint>(kind), s[0]);
               });
}
