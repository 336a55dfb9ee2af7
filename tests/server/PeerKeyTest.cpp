// Who a peer is for the limits kept per address: an IPv6 /64 is one peer, so a client with
// a whole network cannot hop past a limit by changing its address within it.

#include <gtest/gtest.h>

#include <string>

#include "Server/PeerKey.h"
#include "server/InProcess.h"

using namespace qvtest;

// Checks the key an address is reduced to, then two users of that reduction: the PerPeerCount map
// and the sign-in limit of a running server. The first test fixes the mapping itself, so when it
// fails, failures in the other two probably follow from it.
TEST(ServerPeerKey, IPv4WholeIPv6ByItsSlash64) {
    // An IPv4 address mapped into IPv6 gets the plain IPv4 key, so it counts as the same peer in
    // both notations. A zone such as %eth0 is dropped, and text that is no address comes back
    // unchanged.
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "127.0.0.1"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:0db8:0001:0002::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"::1", "::1"},
        {"", ""},
        {"not an address", "not an address"},
        {"2001:db8::zz", "2001:db8::zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(qvs::peerKey(c.address), c.key);
    }
}

TEST(ServerPeerKey, ConnectionsOfOneNetworkAreCountedTogether) {
    qvs::PerPeerCount open;
    ++open["2001:db8:1:2::10"];
    ++open["2001:db8:1:2::11"];
    ++open["203.0.113.7"];
    // This address was never added, yet it reads 2, because ::10 and ::11 raised the one entry of
    // their /64.
    EXPECT_EQ(open["2001:db8:1:2:aaaa::1"], 2u);
    EXPECT_EQ(open.size(), 2u);
    auto it = open.find("2001:db8:1:2::99");
    ASSERT_NE(it, open.end());
    // Lowering the count through ::99 takes the shared entry from 2 to 1, which ::10 then reads.
    --it->second;
    open.erase("203.0.113.7");
    EXPECT_EQ(open.find("203.0.113.7"), open.end());
    EXPECT_EQ(open["2001:db8:1:2::10"], 1u);
}

TEST(ServerPeerKey, SignInsOfOneIPv6NetworkShareOneLimit) {
    InProcessServer s({"--bots", "0", "--signin-rate", "2"});
    ASSERT_TRUE(s.started()) << s.log();
    // The query is the same in each call, so only the address can change the answer.
    auto guestFrom = [&](const std::string& address) {
        return s
            .request("GET",
                     std::string(protocol::kApiPath) +
                         "signin?userId=&facebookId=&gender=&name=Guest_000001&facebookThumbnail=&iosPushId=1",
                     "", address)
            .status;
    };
    EXPECT_EQ(guestFrom("2001:db8:1:2::1"), 200);
    EXPECT_EQ(guestFrom("2001:db8:1:2::2"), 200);
    EXPECT_EQ(guestFrom("2001:db8:1:2:ffff::3"), 429) << "another address of the same /64";
    EXPECT_EQ(guestFrom("2001:db8:1:3::1"), 200) << "the next /64";
    EXPECT_EQ(guestFrom("203.0.113.7"), 200);
    EXPECT_EQ(guestFrom("203.0.113.8"), 200) << "IPv4 addresses stay apart";
}
