// The key-value store file: any bytes as settings.json give a store that reads (a damaged
// file is moved aside and the store starts empty), and what it holds after a write and a
// flush is read back unchanged from the file it wrote.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "services/KeyValueStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    kite::KeyValueStore* store = kite::KeyValueStore::get();
    env.putFile(kite::KeyValueStore::kFileName, qvfuzz::textOf(data, size));
    store->reset();

    // Keys the game reads, as every type.
    static const char* const kKeys[] = {"apiKey", "userid", "facebookid", "coins", "isSoundOn", ""};
    std::string strings[std::size(kKeys)];
    int ints[std::size(kKeys)];
    bool bools[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        strings[i] = store->getString(kKeys[i], "-");
        ints[i] = store->getInt(kKeys[i], -7);
        bools[i] = store->getBool(kKeys[i], true);
        store->has(kKeys[i]);
    }
    store->setString("fuzzWritten", std::string(qvfuzz::textOf(data, size < 64 ? size : 64)));
    store->setInt("fuzzCount", static_cast<int>(size));
    check(store->flush(), "the store writes its file");

    store->reset();
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        check(store->getString(kKeys[i], "-") == strings[i], "a string survives a flush");
        check(store->getInt(kKeys[i], -7) == ints[i], "an int survives a flush");
        check(store->getBool(kKeys[i], true) == bools[i], "a bool survives a flush");
    }
    check(store->getString("fuzzWritten") == std::string(qvfuzz::textOf(data, size < 64 ? size : 64)),
          "a written string reads back");
    check(store->getInt("fuzzCount") == static_cast<int>(size), "a written int reads back");
    store->reset();
    env.tidy();
    return 0;
}
