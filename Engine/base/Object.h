#pragma once
// Reference-counted base of every engine object.
//
// Ownership rules: a new object starts with one reference owned by its creator.
// autorelease() hands that reference to the frame's pool, which releases it when
// the frame ends (Director drains the pool after drawing).

#include <cstdint>

namespace kite {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain();
    // Drops one reference; deletes the object when the count reaches zero.
    void release();
    // Queues one release for the end of the current frame. Returns this.
    Object* autorelease();

    unsigned refCount() const { return refs_; }
    // Process-unique, never reused; lets callers recognise an object without holding it.
    std::uint64_t objectId() const { return id_; }

private:
    unsigned refs_ = 1;
    std::uint64_t id_;
};

// Hands a new object's creator reference to the frame's pool and gives it back with its own
// type: `return autoreleased(new Show());`.
template <class T>
T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

// Drains every queued autorelease. Called once per frame by the director, and by tests.
void drainAutoreleasePool();
// Number of objects currently queued for release (for tests and diagnostics).
std::size_t autoreleasePoolSize();

// Selector types: a method of an Object subclass, called on a target.
using SelMenu = void (Object::*)(Object* sender);
using SelUpdate = void (Object::*)(float dt);
using SelCall = void (Object::*)();
using SelCallN = void (Object::*)(Object* node);

template <class T>
SelMenu selMenu(void (T::*f)(Object*)) { return static_cast<SelMenu>(f); }
template <class T>
SelUpdate selUpdate(void (T::*f)(float)) { return static_cast<SelUpdate>(f); }
template <class T>
SelCall selCall(void (T::*f)()) { return static_cast<SelCall>(f); }
template <class T>
SelCallN selCallN(void (T::*f)(Object*)) { return static_cast<SelCallN>(f); }

}  // namespace kite
