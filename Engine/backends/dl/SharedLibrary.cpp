#include "backends/dl/SharedLibrary.h"

#include <dlfcn.h>

namespace kite {

bool SharedLibrary::open(const char* soname, std::string& why) {
    // Its symbols stay its own: nothing else in the process is bound to them by accident.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        why = std::string("cannot load ") + soname + ": " + (e ? e : "unknown error");
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name, std::string& why) const {
    if (!handle_) {
        why = std::string("no library for ") + name;
        return nullptr;
    }
    dlerror();
    void* p = dlsym(handle_, name);
    if (!p) {
        const char* e = dlerror();
        why = std::string("no ") + name + " in the library" + (e ? std::string(": ") + e : std::string());
    }
    return p;
}

}  // namespace kite
