/*
 * Receives the Java host's Facebook answers and passes them on as C++ values. Each entry converts
 * its strings or arrays, turns the screen argument into a handle and makes one HostEntries call on
 * the same thread. No state is kept here, and no Java reference outlives the entry, because the
 * text is copied into std::string first.
 */
#include "Android/QVFacebookCommom.h"

#include <cstdint>

#include "services/jni/NativeCall.h"

#include "Classes/HostEntries.h"

namespace {

// A null Java string becomes an empty one, so the receiving side cannot tell a missing value from
// an empty value.
std::string javaString(JNIEnv* env, jstring s) { return s ? kite::jni::stringFromJava(env, s) : std::string(); }

// jlong is 64 bits wide, so the handle given to the host in a request comes back without loss.
std::int64_t handleOf(jlong screen) { return static_cast<std::int64_t>(screen); }

}  // namespace

namespace FacebookNatives {

std::vector<std::string> stringsFromJava(JNIEnv* env, jobjectArray array) {
    std::vector<std::string> out;
    if (!array) return out;
    const jsize n = env->GetArrayLength(array);
    out.reserve(static_cast<std::size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        // Stops instead of skipping: an array of "a", null, "c" gives just "a", and no later text
        // moves into an earlier position.
        if (!element) break;
        out.push_back(kite::jni::stringFromJava(env, element));
        // The text has already been copied, so the reference can go. This keeps at most one
        // element reference alive per array, whatever its length.
        env->DeleteLocalRef(element);
    }
    return out;
}

}  // namespace FacebookNatives

extern "C" {

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_Quorvix_getUserInfo(JNIEnv* env, jclass, jstring name,
                                                                         jstring id, jstring gender,
                                                                         jstring pictureUrl, jstring pushId,
                                                                         jstring extra1, jstring extra2,
                                                                         jlong screen) {
    HostEntries::getUserInfo(javaString(env, name), javaString(env, id), javaString(env, gender),
                             javaString(env, pictureUrl), javaString(env, pushId), javaString(env, extra1),
                             javaString(env, extra2), handleOf(screen));
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_Quorvix_faceBookLoginCancel(JNIEnv*, jclass, jlong screen) {
    HostEntries::faceBookLoginCancel(handleOf(screen));
}

JNIEXPORT void JNICALL
Java_com_quibbix_quorvixquest_android_FBConnect_addNoNetworkDialogForFacebookCommmonScreen(JNIEnv*, jclass,
                                                                                           jlong screen) {
    HostEntries::addNoNetworkDialogForFacebookCommmonScreen(handleOf(screen));
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_FBConnect_addFriendsList(
    JNIEnv* env, jclass, jobjectArray notInstalledNames, jobjectArray notInstalledIds, jobjectArray installedNames,
    jobjectArray installedIds, jlong screen) {
    using FacebookNatives::stringsFromJava;
    // Names and ids arrive as parallel arrays, two for each group. Each is converted on its own
    // and ends at its own first null, so sizes are not compared here.
    HostEntries::addFriendsList(stringsFromJava(env, notInstalledNames), stringsFromJava(env, notInstalledIds),
                                stringsFromJava(env, installedNames), stringsFromJava(env, installedIds),
                                handleOf(screen));
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_FBConnect_addDialogIfFreindlistIsNull(JNIEnv*, jclass,
                                                                                                  jlong screen) {
    HostEntries::addDialogIfFreindlistIsNull(handleOf(screen));
}

}  // extern "C"
