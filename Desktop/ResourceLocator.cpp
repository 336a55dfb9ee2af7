/*
 * Turns the running binary's location and a configured path into an ordered list of directories,
 * then returns the first that passes a resource check. Nothing here reports an error itself: a
 * failed lookup comes back as an empty string or false.
 */
#include "Desktop/ResourceLocator.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ResourceLocator {

std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return exe.parent_path().string();
}

std::vector<std::string> candidates(const std::string& exeDir, const std::string& configured) {
    std::vector<std::string> out;
    auto add = [&out](const fs::path& p) {
        // Normalising is purely textual, so the place need not exist. From
        // /src/build/Release/Desktop the first entry becomes /src/build/Resources; with trailing
        // slashes also cut, equal places compare equal and are listed once, at their earlier
        // position.
        std::string s = p.lexically_normal().string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        for (const std::string& have : out)
            if (have == s) return;
        out.push_back(s);
    };
    if (!exeDir.empty()) {
        fs::path dir(exeDir);
        add(dir / ".." / ".." / "Resources");        // build/<type>/Desktop -> build/Resources
        add(dir / ".." / "Resources");               // a build tree with the resources beside
        add(dir / ".." / "share" / "quorvixquest");  // <prefix>/bin -> <prefix>/share/quorvixquest
    }
    if (!configured.empty()) add(fs::path(configured));
    return out;
}

bool holdsResources(const std::string& dir) {
    std::error_code ec;
    // With ec passed, a missing or unreadable path gives false instead of throwing.
    return !dir.empty() && fs::is_regular_file(fs::path(dir) / "config.json", ec) &&
           fs::is_directory(fs::path(dir) / "BaseResolution", ec);
}

std::string firstWithResources(const std::vector<std::string>& dirs) {
    for (const std::string& d : dirs)
        if (holdsResources(d)) return d;
    return "";
}

std::string listed(const std::vector<std::string>& dirs) {
    std::string out;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (i > 0) out += i + 1 == dirs.size() ? " and " : ", ";
        out += dirs[i];
    }
    return out.empty() ? "nowhere" : out;
}

}  // namespace ResourceLocator
