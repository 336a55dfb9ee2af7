/*
 * Replaces the global allocation operators so that each call adds one to a shared atomic counter
 * before memory is requested. Plain forms go through malloc and over-aligned ones through
 * posix_memalign; since std::free accepts memory from both, every delete form ends there. The
 * throwing forms turn a null result into std::bad_alloc, while the nothrow ones hand it back.
 */
#include "support/AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Initialised at compile time, so allocations made by static constructors before main are counted
// too.
std::atomic<std::uint64_t> g_allocations{0};

void* allocate(std::size_t n) {
    // Relaxed order is enough: the number is only a tally and publishes no other data between
    // threads.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the callers would take for exhausted memory, so a request
    // for 0 bytes asks for 1.
    return std::malloc(n ? n : 1);
}

void* allocateAligned(std::size_t n, std::align_val_t al) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(al);
    // posix_memalign rejects alignments below the size of a pointer: with 8-byte pointers, a
    // request for 4 becomes 8.
    if (a < sizeof(void*)) a = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, a, n ? n : 1) != 0) return nullptr;
    return p;
}
}  // namespace

namespace qvbench {
std::uint64_t allocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace qvbench

// Weak, so a benchmark that defines its own operator new keeps it and still links.
#define QV_WEAK __attribute__((weak))

QV_WEAK void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
QV_WEAK void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
QV_WEAK void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
QV_WEAK void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
QV_WEAK void* operator new(std::size_t n, std::align_val_t al) {
    if (void* p = allocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
QV_WEAK void* operator new[](std::size_t n, std::align_val_t al) {
    if (void* p = allocateAligned(n, al)) return p;
    throw std::bad_alloc();
}

QV_WEAK void operator delete(void* p) noexcept { std::free(p); }
QV_WEAK void operator delete[](void* p) noexcept { std::free(p); }
QV_WEAK void operator delete(void* p, std::size_t) noexcept { std::free(p); }
QV_WEAK void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
QV_WEAK void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
QV_WEAK void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
QV_WEAK void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
QV_WEAK void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
QV_WEAK void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
QV_WEAK void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
