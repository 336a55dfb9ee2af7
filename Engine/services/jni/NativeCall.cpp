/*
 * Bridges native threads to the Java VM and converts text between UTF-8 and UTF-16. The VM pointer
 * has to be stored through setJavaVM first, since getEnv reads it and the method lookups go
 * through getEnv. A successful lookup hands back an environment, a class reference and a method
 * ID, which the caller uses on that thread and then gives to releaseMethod. Java exceptions raised
 * by the calls made here are cleared here and turned into false, nullptr or an empty string.
 */
#include "services/jni/NativeCall.h"

#include <pthread.h>

#include <atomic>

#include "base/Log.h"

namespace kite::jni {

namespace {

std::atomic<JavaVM*> g_vm{nullptr};

// Threads this helper attached are detached when they end, so the VM never keeps a dead
// thread's Java side around.
pthread_key_t g_detachKey;
pthread_once_t g_detachOnce = PTHREAD_ONCE_INIT;

// Runs as the key's destructor at thread exit, on the ending thread itself, which is what
// DetachCurrentThread needs. The stored value is ignored and the VM is read again.
void detachAtThreadExit(void*) {
    if (JavaVM* vm = g_vm.load()) vm->DetachCurrentThread();
}

void makeDetachKey() { pthread_key_create(&g_detachKey, detachAtThreadExit); }

// Most JNI calls are not allowed while an exception is pending, so this runs straight after a call
// that can throw. Returns true if there was one.
bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

std::string slashed(const char* classPath) {
    std::string s = classPath ? classPath : "";
    for (char& c : s)
        if (c == '.') c = '/';
    return s;
}

// Clears info first, so every failure leaves its fields null and releaseMethod can still be called
// on it. On success the class reference passes to info; on failure it is deleted here.
bool lookUp(MethodInfo& info, const char* classPath, const char* name, const char* signature, bool isStatic) {
    info = MethodInfo{};
    if (!classPath || !name || !signature) return false;
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass cls = env->FindClass(slashed(classPath).c_str());
    // Not found is the caller's to report: it knows what the call was for.
    if (clearException(env) || !cls) {
        if (cls) env->DeleteLocalRef(cls);
        return false;
    }
    jmethodID id = isStatic ? env->GetStaticMethodID(cls, name, signature) : env->GetMethodID(cls, name, signature);
    if (clearException(env) || !id) {
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = id;
    return true;
}

constexpr char16_t kReplacement = 0xFFFD;

// UTF-8 -> UTF-16. Each ill-formed sequence becomes one U+FFFD per maximal subpart (the
// Unicode recommendation): overlong forms, surrogates and values above U+10FFFF included.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes without a
        // lead, and F5 upward would exceed U+10FFFF, so all of these fall to the last branch.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            // Narrowing the second byte rejects overlong forms early: E0 80 80 fails at its second
            // byte and gives three replacements, one per byte.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
            // Input that ends inside a sequence fails here too and gives a single replacement.
            if (j >= n || p[j] < lower || p[j] > upper) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // For E2 82 41 the loop stops at 41, so the output is one U+FFFD followed by "A";
            // skipping the whole expected length would swallow the letter.
            i = j;  // resume at the byte that broke the sequence
            continue;
        }
        // UTF-16 needs a surrogate pair here. F0 9F 98 80 decodes to 1F600; less 10000 that is
        // F600, whose upper bits 3D and lower ten bits 200 give D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i = j;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(const jchar* s, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = s[i];
        // Both halves must be present and in order. D83D DE00 gives 10000 + (3D << 10) + 200 =
        // 1F600, and the extra increment skips the second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace

void setJavaVM(JavaVM* vm) { g_vm.store(vm); }

JavaVM* getJavaVM() { return g_vm.load(); }

// A thread that is already attached returns at once and is never marked for detaching, so threads
// owned by Java stay attached. Only a thread attached below gets the exit hook.
JNIEnv* getEnv() {
    JavaVM* vm = g_vm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint r = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (r == JNI_OK) return env;
    if (r == JNI_EVERSION) {
        log("JNI interface version 1.4 not supported");
        return nullptr;
    }
    if (r != JNI_EDETACHED) {
        log("Failed to get the environment using GetEnv()");
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || !env) {
        log("Failed to get the environment using AttachCurrentThread()");
        return nullptr;
    }
    // The key must exist before a value is stored in it, and pthread_once creates it a single time
    // however many threads arrive together.
    pthread_once(&g_detachOnce, makeDetachKey);
    pthread_setspecific(g_detachKey, vm);  // any non-null value arms the destructor
    return env;
}

bool getStaticMethodInfo(MethodInfo& info, const char* classPath, const char* name, const char* signature) {
    return lookUp(info, classPath, name, signature, true);
}

bool getMethodInfo(MethodInfo& info, const char* classPath, const char* name, const char* signature) {
    return lookUp(info, classPath, name, signature, false);
}

// Local references belong to one thread, so call this on the thread that did the lookup. A
// natively attached thread has no Java frame to return to, so unreleased references would pile up
// until it detaches. Resetting info makes a second call harmless.
void releaseMethod(MethodInfo& info) {
    if (info.env && info.classID) info.env->DeleteLocalRef(info.classID);
    info = MethodInfo{};
}

jstring newStringUTF8(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    std::u16string u = toUtf16(utf8);
    // The cast below reads char16_t units as jchar, which needs both to have the same width.
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // The length is passed explicitly, so embedded zero characters survive.
    jstring s = env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
    if (clearException(env)) return nullptr;
    return s;
}

std::string stringFromJava(JNIEnv* env, jstring s) {
    if (!env || !s) return {};
    // The characters from GetStringChars need not end in a zero, so the length comes from Java.
    jsize n = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars) {
        clearException(env);
        return {};
    }
    std::string out = toUtf8(chars, static_cast<std::size_t>(n));
    env->ReleaseStringChars(s, chars);
    return out;
}

}  // namespace kite::jni
