// urlDecode (the opponent's game configuration), its strict form (the server's) and the
// other text helpers of the wire format, over any bytes: the strict form fails exactly
// where the lenient one keeps a stray "%", decoding what urlencode wrote gives the text
// back, and a cut never splits a character.

#include <cstdint>
#include <string>

#include "Classes/QVGameUtility.h"
#include "Protocol/Query.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    const std::string_view text = qvfuzz::textOf(data, size);

    const std::string lenient = protocol::urlDecode(text);
    check(lenient.size() <= text.size(), "urlDecode never lengthens");
    check(urlDecode(std::string(text)) == lenient, "the game's urlDecode is the protocol's");
    std::size_t bad = 0;
    const std::optional<std::string> strict = protocol::urlDecodeStrict(text, &bad);
    if (strict) check(*strict == lenient, "strict and lenient agree on a clean text");
    else check(bad < size && text[bad] == '%', "a strict failure points at a stray %");

    const std::string encoded = protocol::urlencode(text);
    check(protocol::urlDecode(encoded) == text, "urlDecode reverses urlencode");
    check(protocol::urlDecodeStrict(encoded) == std::optional<std::string>(std::string(text)),
          "the strict decode reverses urlencode");
    check(urlencode(std::string(text)) == encoded, "the game's urlencode is the protocol's");

    const std::size_t n = size % 23;
    const std::string cut = protocol::strtruncate(text, n);
    if (protocol::isValidUtf8(text)) check(protocol::isValidUtf8(cut), "a cut keeps whole characters");
    check(cut == text || cut.ends_with("..."), "a cut text ends with ...");
    check(strtruncate(std::string(text), n) == cut, "the game's strtruncate is the protocol's");
    return 0;
}
