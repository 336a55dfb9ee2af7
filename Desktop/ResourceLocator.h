#pragma once
// Where the desktop game finds its resources when the command line names none: next to the
// binary, in a build tree (build/<type>/Desktop/quorvix uses build/Resources) or an install
// prefix (<prefix>/bin/quorvix uses <prefix>/share/quorvixquest), then the tree the build
// was configured with.

#include <string>
#include <vector>

namespace ResourceLocator {

// The directory of the running binary ("" when it cannot be told).
std::string executableDir();
// The places to look, in order, for a binary in exeDir; configured may be empty.
std::vector<std::string> candidates(const std::string& exeDir, const std::string& configured);
// Whether dir holds the game's resources (its config and the base pictures).
bool holdsResources(const std::string& dir);
// The first candidate that holds them, or "".
std::string firstWithResources(const std::vector<std::string>& dirs);
// "a, b and c", for the line that says where it looked.
std::string listed(const std::vector<std::string>& dirs);

}  // namespace ResourceLocator
