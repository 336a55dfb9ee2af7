#pragma once
// Screens handed to the host as 64-bit handles. Registering a screen keeps one extra
// reference on it and gives a handle that is never reused in the process; the host passes
// the handle back to a native entry, which asks the registry for the screen. A handle that
// is unknown (never given, already finished, or forged) yields nothing and is never
// dereferenced. The extra reference is given back with the host's last answer (finish), or
// when the registry is cleared (the director's shut-down).

#include <cstddef>
#include <cstdint>
#include <map>

#include "base/Object.h"
#include "base/Ptr.h"

class ScreenRegistry {
public:
    using Handle = std::int64_t;
    // Never given out.
    static constexpr Handle kNoHandle = 0;

    static ScreenRegistry& shared();

    // Keeps screen alive and returns its handle; kNoHandle for a null screen.
    Handle registerScreen(kite::Object* screen);
    // An answer that is not the last one: the screen, still registered; null when unknown.
    kite::Ptr<kite::Object> find(Handle handle) const;
    // The host's last answer: the screen, now unregistered (the returned pointer holds the
    // registry's reference until the caller is done); null when unknown.
    kite::Ptr<kite::Object> finish(Handle handle);
    // Typed forms: null when unknown or of another type (finishAs unregisters either way).
    template <class T>
    kite::Ptr<T> findAs(Handle handle) const {
        kite::Ptr<kite::Object> o = find(handle);
        return kite::Ptr<T>(dynamic_cast<T*>(o.get()));
    }
    template <class T>
    kite::Ptr<T> finishAs(Handle handle) {
        kite::Ptr<kite::Object> o = finish(handle);
        return kite::Ptr<T>(dynamic_cast<T*>(o.get()));
    }

    bool isRegistered(Handle handle) const { return screens_.count(handle) > 0; }
    std::size_t size() const { return screens_.size(); }
    // Gives every reference back (director shut-down, tests).
    void clear();

private:
    ScreenRegistry() = default;
    std::map<Handle, kite::Ptr<kite::Object>> screens_;
    Handle next_ = 0;
    bool shutdownHooked_ = false;
};
