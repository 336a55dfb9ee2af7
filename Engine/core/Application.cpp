/*
 * Keeps the latest constructed application reachable through get(), until that same object is
 * destroyed.
 */
#include "core/Application.h"

namespace kite {

namespace {
Application* g_app = nullptr;
}  // namespace

Application::Application() { g_app = this; }

Application::~Application() {
    if (g_app == this) g_app = nullptr;
}

Application* Application::get() { return g_app; }

}  // namespace kite
