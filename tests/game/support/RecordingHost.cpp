/*
 * Turns each recorded host call into one readable text and answers questions about the list of
 * calls. The typed overrides pass their arguments here already as strings, and the lookups compare
 * names exactly, so "ShowAd" and "showAd" are different calls.
 */
#include "game/support/RecordingHost.h"

namespace qvtest {

void RecordingHost::add(const char* name, std::vector<std::string> args) {
    HostCall call{name, std::move(args), std::string(name) + "("};
    // Reads call.args because args has been moved from by now. Without arguments the loop is
    // skipped and the text is "addBannerAds()".
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) call.text += ", ";
        call.text += call.args[i];
    }
    call.text += ")";
    calls_.push_back(std::move(call));
}

std::vector<std::string> RecordingHost::texts() const {
    std::vector<std::string> out;
    for (const HostCall& c : calls_) out.push_back(c.text);
    return out;
}

// Keeps the order of the calls; a name that was not called gives an empty list.
std::vector<std::string> RecordingHost::texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const HostCall& c : calls_)
        if (c.name == name) out.push_back(c.text);
    return out;
}

std::size_t RecordingHost::count(const std::string& name) const {
    std::size_t n = 0;
    for (const HostCall& c : calls_)
        if (c.name == name) ++n;
    return n;
}

}  // namespace qvtest
