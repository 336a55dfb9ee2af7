#pragma once
// Calls into the Java host through JNI: keeps the VM from the load hook, gets the calling
// thread's environment (attaching it when needed), looks methods up by class path, name
// and signature, and converts strings exactly (including characters outside the Basic
// Multilingual Plane, which JNI's modified UTF-8 encodes as surrogate pairs).

#include <jni.h>

#include <string>

namespace kite::jni {

void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();
// The environment of the calling thread; attaches the thread if needed. nullptr without a VM.
JNIEnv* getEnv();

struct MethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // local reference: release with releaseMethod
    jmethodID methodID = nullptr;
};

// classPath as "com/example/Class" or "com.example/Class"; false when not found (the
// pending Java exception is cleared).
bool getStaticMethodInfo(MethodInfo& info, const char* classPath, const char* name, const char* signature);
bool getMethodInfo(MethodInfo& info, const char* classPath, const char* name, const char* signature);
void releaseMethod(MethodInfo& info);

// UTF-8 <-> java.lang.String through UTF-16, correct for every code point.
jstring newStringUTF8(JNIEnv* env, const std::string& utf8);  // local reference
std::string stringFromJava(JNIEnv* env, jstring s);

}  // namespace kite::jni
