#pragma once
// A shared library opened while the program runs rather than by the loader at start: a
// backend whose library brings dozens of others (the HTTP and audio ones) keeps them all
// from the start-up, and loads them on its own thread when it first needs them. Opened
// libraries stay loaded for the life of the process.

#include <string>

namespace kite {

class SharedLibrary {
public:
    // false, and why in `why`, when the library cannot be loaded.
    bool open(const char* soname, std::string& why);
    // The address of a symbol of the opened library, or null (and why).
    void* symbol(const char* name, std::string& why) const;
    // Points fn at the library's function `name`; false (and why) when it has none.
    template <class F>
    bool bind(F*& fn, const char* name, std::string& why) const {
        fn = reinterpret_cast<F*>(symbol(name, why));
        return fn != nullptr;
    }

private:
    void* handle_ = nullptr;
};

}  // namespace kite
