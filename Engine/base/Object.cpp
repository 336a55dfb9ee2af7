#include "base/Object.h"

#include <atomic>
#include <cassert>
#include <vector>

namespace kite {

namespace {
// Objects are created and released on the main thread only; the id counter is atomic so a
// worker thread may still construct a plain Object (an HTTP response) safely.
std::atomic<std::uint64_t> g_nextId{1};

std::vector<Object*>& pool() {
    static std::vector<Object*> p;
    return p;
}
}  // namespace

Object::Object() : id_(g_nextId.fetch_add(1, std::memory_order_relaxed)) {}

Object::~Object() = default;

void Object::retain() {
    assert(refs_ > 0);
    ++refs_;
}

void Object::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Object* Object::autorelease() {
    pool().push_back(this);
    return this;
}

void drainAutoreleasePool() {
    // Releasing may autorelease more objects (destructors rarely do); keep draining until
    // empty. The two buffers trade places, so a steady frame allocates nothing here.
    static std::vector<Object*> batch;
    static bool draining = false;
    if (draining) return;  // a destructor that drains: the outer loop finishes the job
    draining = true;
    auto& p = pool();
    while (!p.empty()) {
        batch.swap(p);
        for (Object* o : batch) o->release();
        batch.clear();
    }
    draining = false;
}

std::size_t autoreleasePoolSize() { return pool().size(); }

}  // namespace kite
