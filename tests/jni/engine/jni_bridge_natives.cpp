// Natives of org.kite.jnitest.JniBridgeTest: each goes through the native-call helper the
// way the game's host calls do (class path with dots, lookup, call, release).

#include <jni.h>

#include <string>
#include <thread>

#include "services/jni/NativeCall.h"

namespace jni = kite::jni;

namespace {

constexpr const char* kTestClass = "org.kite.jnitest/JniBridgeTest";

// UTF-8 -> Java echo(String) -> UTF-8, all through the helper. Empty + false on failure.
bool echoThroughJava(const std::string& in, std::string& out) {
    jni::MethodInfo mi;
    if (!jni::getStaticMethodInfo(mi, kTestClass, "echo", "(Ljava/lang/String;)Ljava/lang/String;")) return false;
    jstring arg = jni::newStringUTF8(mi.env, in);
    auto res = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID, arg));
    bool ok = !mi.env->ExceptionCheck();
    if (!ok) mi.env->ExceptionClear();
    out = jni::stringFromJava(mi.env, res);
    mi.env->DeleteLocalRef(arg);
    if (res) mi.env->DeleteLocalRef(res);
    jni::releaseMethod(mi);
    return ok;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    jni::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

JNIEXPORT jstring JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeRoundTrip(JNIEnv* env, jclass, jstring s) {
    std::string back;
    if (!echoThroughJava(jni::stringFromJava(env, s), back)) return nullptr;
    return jni::newStringUTF8(env, back);
}

JNIEXPORT jbyteArray JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeToUtf8(JNIEnv* env, jclass, jstring s) {
    std::string u = jni::stringFromJava(env, s);
    jbyteArray a = env->NewByteArray(static_cast<jsize>(u.size()));
    if (!a) return nullptr;
    env->SetByteArrayRegion(a, 0, static_cast<jsize>(u.size()), reinterpret_cast<const jbyte*>(u.data()));
    return a;
}

JNIEXPORT jstring JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeFromUtf8(JNIEnv* env, jclass, jbyteArray b) {
    jsize n = env->GetArrayLength(b);
    std::string u(static_cast<std::size_t>(n), '\0');
    env->GetByteArrayRegion(b, 0, n, reinterpret_cast<jbyte*>(u.data()));
    return jni::newStringUTF8(env, u);
}

// Failed lookups answer false, leave no pending exception and no stray references.
JNIEXPORT jboolean JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeLookups(JNIEnv* env, jclass) {
    struct Case { const char* cls; const char* name; const char* sig; bool isStatic; bool found; } cases[] = {
        {"org.kite.jnitest/NoSuchClass", "echo", "(Ljava/lang/String;)Ljava/lang/String;", true, false},
        {kTestClass, "noSuchMethod", "()V", true, false},
        {kTestClass, "echo", "(I)Ljava/lang/String;", true, false},     // wrong signature
        {kTestClass, "decorate", "(Ljava/lang/String;)Ljava/lang/String;", true, false},  // not static
        {kTestClass, "echo", "(Ljava/lang/String;)Ljava/lang/String;", false, false},     // not an instance method
        {"org/kite/jnitest/JniBridgeTest", "echo", "(Ljava/lang/String;)Ljava/lang/String;", true, true},
        {kTestClass, "decorate", "(Ljava/lang/String;)Ljava/lang/String;", false, true},
        {"java.lang/String", "valueOf", "(I)Ljava/lang/String;", true, true},
    };
    for (const auto& c : cases) {
        jni::MethodInfo mi;
        bool found = c.isStatic ? jni::getStaticMethodInfo(mi, c.cls, c.name, c.sig)
                                : jni::getMethodInfo(mi, c.cls, c.name, c.sig);
        if (found != c.found || env->ExceptionCheck()) return JNI_FALSE;
        if (found != (mi.classID != nullptr && mi.methodID != nullptr && mi.env == env)) return JNI_FALSE;
        if (!found && (mi.classID || mi.methodID)) return JNI_FALSE;
        jni::releaseMethod(mi);
        if (mi.classID || mi.env) return JNI_FALSE;
    }
    return jni::getJavaVM() != nullptr && jni::getEnv() == env ? JNI_TRUE : JNI_FALSE;
}

// An instance method on an object allocated without running a constructor.
JNIEXPORT jstring JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeCallInstance(JNIEnv* env, jclass, jstring s) {
    jni::MethodInfo mi;
    if (!jni::getMethodInfo(mi, kTestClass, "decorate", "(Ljava/lang/String;)Ljava/lang/String;")) return nullptr;
    jobject obj = mi.env->AllocObject(mi.classID);
    std::string in = jni::stringFromJava(env, s);
    jstring arg = jni::newStringUTF8(mi.env, in);
    auto res = static_cast<jstring>(mi.env->CallObjectMethod(obj, mi.methodID, arg));
    if (mi.env->ExceptionCheck()) mi.env->ExceptionClear();
    std::string out = jni::stringFromJava(mi.env, res);
    mi.env->DeleteLocalRef(arg);
    if (res) mi.env->DeleteLocalRef(res);
    mi.env->DeleteLocalRef(obj);
    jni::releaseMethod(mi);
    return jni::newStringUTF8(env, out);
}

// A native thread gets its own environment (attached by the helper, detached at its exit).
JNIEXPORT jstring JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeFromThread(JNIEnv* env, jclass, jstring s) {
    std::string in = jni::stringFromJava(env, s), out;
    bool ok = false;
    std::thread t([&] {
        JNIEnv* mine = jni::getEnv();
        if (!mine || mine == env || jni::getEnv() != mine) return;
        ok = echoThroughJava(in, out);
    });
    t.join();
    return ok ? jni::newStringUTF8(env, out) : nullptr;
}

// Many calls inside one native frame: every local reference made must be deleted, or
// -Xcheck:jni reports the frame's capacity exceeded.
JNIEXPORT jint JNICALL Java_org_kite_jnitest_JniBridgeTest_nativeManyCalls(JNIEnv*, jclass, jint n) {
    int good = 0;
    for (int i = 0; i < n; ++i) {
        std::string in = "call " + std::to_string(i) + " \xE6\x97\xA5\xF0\x9F\x98\x80", out;
        if (echoThroughJava(in, out) && out == in) ++good;
    }
    return good;
}

}  // extern "C"
