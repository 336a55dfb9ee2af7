#include "Classes/HostServices.h"

namespace {
HostServices* g_active = nullptr;
}  // namespace

void HostServices::setActive(HostServices* host) { g_active = host; }

HostServices* HostServices::active() {
    // The defaults of every concern: dropped calls, and a game that behaves as offline.
    static HostServices silent;
    return g_active ? g_active : &silent;
}
