// The server's request parser: a query string or form body of any bytes parses into
// pairs or stops at its first broken pair, and what the client builds from those pairs
// parses back to them.

#include <cstdint>
#include <string>

#include "Protocol/Endpoints.h"
#include "Protocol/Query.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    const std::string_view text = qvfuzz::textOf(data, size);
    const protocol::ParsedQuery q = protocol::parseQuery(text);
    if (!q.ok()) {
        check(q.errorOffset <= size, "the error offset lies inside the text");
        check(!protocol::describe(q.error).empty(), "every error has a name");
    }
    std::size_t named = 0;
    for (const protocol::Pair& p : q.pairs) {
        check(!p.name.empty(), "no pair without a name");
        check(q.find(p.name) != nullptr && q.count(p.name) >= 1, "every pair is found by its name");
        ++named;
    }
    check(q.names().size() == named, "one name per pair");

    // Encoded again the way the client encodes values, the pairs read back unchanged.
    if (q.ok()) {
        std::string again;
        for (const protocol::Pair& p : q.pairs) {
            if (!again.empty()) again += '&';
            again += protocol::urlencode(p.name) + "=" + protocol::urlencode(p.value);
        }
        const protocol::ParsedQuery back = protocol::parseQuery(again);
        check(back.ok() && back.pairs.size() == q.pairs.size(), "re-encoded pairs parse");
        for (std::size_t i = 0; i < q.pairs.size(); ++i)
            check(back.pairs[i].name == q.pairs[i].name && back.pairs[i].value == q.pairs[i].value,
                  "re-encoded pairs keep their bytes");
    }
    return 0;
}
