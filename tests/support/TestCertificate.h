#pragma once
// Certificates made by the tests themselves for TLS on loopback.

#include <string>

namespace qvtest {

// Writes a self-signed certificate (also usable as its own CA) for subjectAltName (e.g.
// "IP:127.0.0.1" or "DNS:other.example") and its private key, both PEM.
bool makeCertificate(const std::string& san, const std::string& certPath, const std::string& keyPath);

}  // namespace qvtest
