#pragma once
// Canary secrets and the watch that looks for them. A run gives the game a canary API key,
// Facebook id and Facebook token; everything the run leaves where people or other programs
// read it (log lines, analytics, dialogs and labels, the server's log and metrics) is
// handed to a SecretWatch, which reports every place a secret turned up.

#include <string>
#include <vector>

namespace qvsecrets {

// Shaped like the real thing (a server key is 32 hexadecimal digits, a Facebook id 15
// digits), so no check can tell them apart and drop them for their shape.
inline constexpr const char* kCanaryApiKey = "c0ffee5ec2e7ab1ec0ffee5ec2e7ab1e";
inline constexpr const char* kCanaryFacebookId = "918273645546372";
inline constexpr const char* kCanaryFacebookToken = "EAAGc4naryT0kenQv7x9ZqW2";

class SecretWatch {
public:
    SecretWatch();
    // Another secret to look for (a key the server issued during the run).
    void addSecret(const std::string& secret);
    // A text seen at `where` ("game log", "dialog on QVResultScreen", ...).
    void see(const std::string& where, const std::string& text);
    // One line per secret found: where, which secret, and the text around it.
    std::vector<std::string> leaks() const;
    // How many texts were looked at (a watch that saw nothing proves nothing).
    std::size_t seen() const { return seen_; }

private:
    std::vector<std::string> secrets_;
    std::vector<std::string> leaks_;
    std::size_t seen_ = 0;
};

}  // namespace qvsecrets
