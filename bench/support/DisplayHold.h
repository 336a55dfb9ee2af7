#pragma once
// Benchmarks that open windows, or start programs that do, on a bare X server (Xvfb): such
// a server resets itself whenever its last client leaves, and connections made during the
// reset fail. Holding one connection for the whole run keeps it up.

namespace qvbench {

// Brings SDL's video subsystem up with the x11 driver and keeps it (and its connection)
// until the program ends; tries a few times. false (SDL_GetError says why) when no
// connection could be made.
bool holdDisplay();

}  // namespace qvbench
