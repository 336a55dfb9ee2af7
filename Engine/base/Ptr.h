/*
 * Holds an object by retaining it when set and releasing it on reset, overwrite or destruction,
 * while moves pass the reference on without touching the count. A raw pointer converts implicitly
 * and is retained, so an object fresh from new goes through adopt(), or its creator's reference
 * stays behind.
 */
#pragma once
// Owning smart pointer for engine objects: holds one reference while set.

#include <utility>

#include "base/Object.h"

namespace kite {

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(T* p) : p_(p) { if (p_) p_->retain(); }
    Ptr(const Ptr& o) : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ptr(const Ptr<U>& o) : Ptr(o.get()) {}
    ~Ptr() { if (p_) p_->release(); }

    Ptr& operator=(const Ptr& o) { reset(o.p_); return *this; }
    Ptr& operator=(Ptr&& o) noexcept {
        if (this != &o) { T* old = p_; p_ = std::exchange(o.p_, nullptr); if (old) old->release(); }
        return *this;
    }
    Ptr& operator=(T* p) { reset(p); return *this; }

    // Retaining first lets a reset to the same object go 1, 2, 1 instead of deleting it. p_
    // changes before the release because that may run a destructor that looks at this pointer.
    void reset(T* p = nullptr) {
        if (p) p->retain();
        T* old = p_;
        p_ = p;
        if (old) old->release();
    }
    // Takes over a reference the caller already owns (no extra retain).
    static Ptr adopt(T* p) { Ptr r; r.p_ = p; return r; }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Ptr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }

private:
    T* p_ = nullptr;
};

}  // namespace kite
