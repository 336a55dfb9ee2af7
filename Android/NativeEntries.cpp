// The native entry points of libquorvix.so. Each one only translates its JNI arguments and
// calls the platform-neutral entry of Classes/HostEntries.h, so the desktop host and the
// tests reach the same code. The host must call them on the engine's drawing thread.
//
// Host classes (dotted form):
//   org.kite.lib.KiteRenderer      nativeInit, nativeRender, nativeRenderIfChanged,
//                                  nativeSecondsUntilNextFrame, nativeTouches*, nativeOnPause,
//                                  nativeOnResume, nativeSetResourceRoot, nativeSetDataDir,
//                                  nativeSetFixedFrameTime
//   org.kite.lib.KiteSurfaceView   handleBackButton
//   org.kite.lib.KiteActivity      removeLevelEndBlockingLayer, setAdHeight,
//                                  CallMultiPlayerOnNotification
//   com.quibbix.quorvixquest.Quorvix              handleBackButton
//   com.vexlo.quorvix.Quorvix                     updateCoinsCount
//   com.quibbix.quorvixquest.push.IntentReceiver  setAndroidPushId, callRefreshWhenPokeReceived
//   com.quibbix.quorvixquest.android.InAppPurchaseHelper
//                                  getCoinsFromMarket, removeActivityIndicator,
//                                  addDialogIfNoAccountExists, resetCanTouchOtherButton,
//                                  addNoNetworkMessage
// The Facebook answers (Quorvix.getUserInfo, Quorvix.faceBookLoginCancel and the FBConnect
// entries) are in Android/QVFacebookCommom.cpp.
// docs/host-contract.md lists every signature in both directions.

#include <jni.h>

#include <cstdlib>
#include <string>

#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/jni/NativeCall.h"

#include "Classes/HostEntries.h"
#include "Classes/HostServices.h"
#include "Classes/QVLog.h"
#include "Classes/StoreEntries.h"
#include "Android/JniHostServices.h"

namespace {

JniHostServices& jniHost() {
    static JniHostServices host;
    return host;
}

// Hosts without packaged assets (a JVM on a desktop) name the resource tree and the
// writable directory through the environment; a native setter can do the same.
void applyEnvironmentPaths() {
    kite::FileUtils* files = kite::FileUtils::get();
    const char* resources = std::getenv("QV_RESOURCES_DIR");
    if (resources && *resources && files->getResourceRoot().empty()) files->setResourceRoot(resources);
    const char* data = std::getenv("QV_DATA_DIR");
    if (data && *data) files->setWritablePath(data);
}

std::string javaString(JNIEnv* env, jstring s) { return s ? kite::jni::stringFromJava(env, s) : std::string(); }

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    kite::jni::setJavaVM(vm);
    HostServices::setActive(&jniHost());
    return JNI_VERSION_1_4;
}

// --- The engine's renderer class ------------------------------------------------------

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeSetResourceRoot(JNIEnv* env, jclass, jstring dir) {
    std::string path = javaString(env, dir);
    if (!path.empty()) kite::FileUtils::get()->setResourceRoot(path);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeSetDataDir(JNIEnv* env, jclass, jstring dir) {
    std::string path = javaString(env, dir);
    if (!path.empty()) kite::FileUtils::get()->setWritablePath(path);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height) {
    if (!HostEntries::isLaunched()) {
        applyEnvironmentPaths();
        kite::DiskWriter::get()->start();  // saves never hold a frame up
    }
    HostEntries::rendererInit(static_cast<int>(width), static_cast<int>(height));
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeRender(JNIEnv*, jclass) { HostEntries::renderFrame(); }

JNIEXPORT jboolean JNICALL Java_org_kite_lib_KiteRenderer_nativeRenderIfChanged(JNIEnv*, jclass) {
    return HostEntries::renderFrameIfChanged() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jfloat JNICALL Java_org_kite_lib_KiteRenderer_nativeSecondsUntilNextFrame(JNIEnv*, jclass) {
    return static_cast<jfloat>(HostEntries::secondsUntilNextFrame());
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeSetFixedFrameTime(JNIEnv*, jclass, jfloat seconds) {
    HostEntries::setFixedFrameTime(seconds);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    HostEntries::touchesBegin(static_cast<int>(id), x, y);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeTouchesMove(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    HostEntries::touchesMove(static_cast<int>(id), x, y);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    HostEntries::touchesEnd(static_cast<int>(id), x, y);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeTouchesCancel(JNIEnv*, jclass, jint id, jfloat x,
                                                                          jfloat y) {
    HostEntries::touchesCancel(static_cast<int>(id), x, y);
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeOnPause(JNIEnv*, jclass) { HostEntries::pause(); }

JNIEXPORT void JNICALL Java_org_kite_lib_KiteRenderer_nativeOnResume(JNIEnv*, jclass) { HostEntries::resume(); }

// --- The engine's surface view and activity -------------------------------------------

JNIEXPORT void JNICALL Java_org_kite_lib_KiteSurfaceView_handleBackButton(JNIEnv*, jclass) {
    HostEntries::handleBackButton();
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteActivity_removeLevelEndBlockingLayer(JNIEnv*, jclass) {
    HostEntries::removeLevelEndBlockingLayer();
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteActivity_setAdHeight(JNIEnv*, jclass, jint height) {
    HostEntries::setAdHeight(static_cast<int>(height));
}

JNIEXPORT void JNICALL Java_org_kite_lib_KiteActivity_CallMultiPlayerOnNotification(JNIEnv*, jclass) {
    HostEntries::callMultiPlayerOnNotification();
}

// --- The game's own host classes ------------------------------------------------------

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_Quorvix_handleBackButton(JNIEnv*, jclass) {
    HostEntries::handleBackButton();
}

JNIEXPORT void JNICALL Java_com_vexlo_quorvix_Quorvix_updateCoinsCount(JNIEnv*, jclass) {
    HostEntries::updateCoinsCount();
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_push_IntentReceiver_setAndroidPushId(JNIEnv* env, jclass,
                                                                                         jstring id) {
    // A missing id keeps the one stored.
    if (!id) return;
    HostEntries::setAndroidPushId(javaString(env, id));
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_push_IntentReceiver_callRefreshWhenPokeReceived(JNIEnv*, jclass) {
    HostEntries::callRefreshWhenPokeReceived();
}

// --- The store ------------------------------------------------------------------------

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_InAppPurchaseHelper_getCoinsFromMarket(JNIEnv* env, jclass,
                                                                                                   jstring productId) {
    if (!productId) {
        QVLOG("the store reported a purchase without a product id; ignored");
        return;
    }
    StoreEntries::getCoinsFromMarket(javaString(env, productId));
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_InAppPurchaseHelper_removeActivityIndicator(JNIEnv*, jclass) {
    StoreEntries::removeActivityIndicator();
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_InAppPurchaseHelper_addDialogIfNoAccountExists(JNIEnv*,
                                                                                                           jclass) {
    StoreEntries::addDialogIfNoAccountExists();
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_InAppPurchaseHelper_resetCanTouchOtherButton(JNIEnv*,
                                                                                                         jclass) {
    StoreEntries::resetCanTouchOtherButton();
}

JNIEXPORT void JNICALL Java_com_quibbix_quorvixquest_android_InAppPurchaseHelper_addNoNetworkMessage(JNIEnv*, jclass) {
    StoreEntries::addNoNetworkMessage();
}

}  // extern "C"
