#pragma once
// Who a peer is for the limits kept per address (sign-ins, open connections): an IPv4
// address whole, an IPv6 address by its /64. A /64 is what one subscriber is given, so a
// client that has one has 2^64 addresses to hop between; keyed on the whole address, every
// limit per address would be void for it. An IPv4 address mapped into IPv6 is that IPv4
// address. Header only: both the endpoint code and the network layer use it.

#include <arpa/inet.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvs {

// "203.0.113.7" -> itself; "2001:db8:1:2:a:b:c:d" -> "2001:db8:1:2::/64";
// "::ffff:203.0.113.7" -> "203.0.113.7"; "::1" -> itself; anything else as given.
inline std::string peerKey(std::string_view address) {
    const std::string bare(address.substr(0, address.find('%')));  // without a zone ("fe80::1%eth0")
    unsigned char b[16];
    if (bare.find(':') == std::string::npos || inet_pton(AF_INET6, bare.c_str(), b) != 1) return std::string(address);
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    char text[INET6_ADDRSTRLEN];
    if (std::memcmp(b, kMapped, sizeof kMapped) == 0)
        return inet_ntop(AF_INET, b + 12, text, sizeof text) ? std::string(text) : std::string(address);
    if (std::memcmp(b, kLoopback, sizeof kLoopback) == 0) return "::1";
    std::memset(b + 8, 0, 8);
    return inet_ntop(AF_INET6, b, text, sizeof text) ? std::string(text) + "/64" : std::string(address);
}

// A count per peer, kept as a map by address would be, every address taken by its peerKey.
class PerPeerCount {
public:
    using Map = std::unordered_map<std::string, std::size_t>;
    std::size_t& operator[](std::string_view address) { return counts_[peerKey(address)]; }
    Map::iterator find(std::string_view address) { return counts_.find(peerKey(address)); }
    Map::iterator end() { return counts_.end(); }
    void erase(std::string_view address) { counts_.erase(peerKey(address)); }
    void erase(Map::iterator it) { counts_.erase(it); }
    std::size_t size() const { return counts_.size(); }

private:
    Map counts_;
};

}  // namespace qvs
