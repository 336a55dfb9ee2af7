/*
 * Searches each text for the secrets known at that moment, so a secret must be added before the
 * texts that might hold it.
 */
#include "secrets/Canaries.h"

#include <algorithm>

namespace qvsecrets {

SecretWatch::SecretWatch() : secrets_{kCanaryApiKey, kCanaryFacebookId, kCanaryFacebookToken} {}

void SecretWatch::addSecret(const std::string& secret) {
    // An empty secret would be found in every text.
    if (!secret.empty() && std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end())
        secrets_.push_back(secret);
}

void SecretWatch::see(const std::string& where, const std::string& text) {
    ++seen_;
    for (const std::string& s : secrets_) {
        const std::size_t at = text.find(s);
        if (at == std::string::npos) continue;
        // Found at 100, the excerpt starts at 40, with up to 60 characters after the secret; found
        // at 10, up to 110 after.
        const std::size_t from = at > 60 ? at - 60 : 0;
        std::string line = where + ": " + s + " in \"" + text.substr(from, s.size() + 120) + "\"";
        if (std::find(leaks_.begin(), leaks_.end(), line) == leaks_.end()) leaks_.push_back(line);
    }
}

std::vector<std::string> SecretWatch::leaks() const { return leaks_; }

}  // namespace qvsecrets
