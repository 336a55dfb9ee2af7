#pragma once
// Answers of getgames kept per player and games-list version: the games list is polled
// every 20 seconds by every player in the hub and mostly has not changed, so an answer is
// built once per change. The version comes from the database with the session on every
// request, so a copy is never served after any server process changed the list. Bounded in
// bytes; a full shard is emptied.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qvs {

class GamesCache {
public:
    explicit GamesCache(std::size_t maxBytes) : perShard_(maxBytes / kShards) {}

    using Text = std::shared_ptr<const std::string>;

    // The answer stored for this player at this version, or null. The lock covers only the
    // lookup; the text is shared, never changed.
    Text get(std::int64_t user, std::int64_t version) {
        Shard& s = shard(user);
        std::lock_guard<std::mutex> lock(s.m);
        auto it = s.entries.find(user);
        if (it == s.entries.end() || it->second.version != version) return nullptr;
        return it->second.text;
    }

    void put(std::int64_t user, std::int64_t version, Text text) {
        if (!text || perShard_ == 0 || text->size() > perShard_) return;
        Shard& s = shard(user);
        std::lock_guard<std::mutex> lock(s.m);
        auto it = s.entries.find(user);
        if (it != s.entries.end()) s.bytes -= it->second.text->size();
        if (s.bytes + text->size() > perShard_) {
            s.entries.clear();
            s.bytes = 0;
        }
        s.bytes += text->size();
        s.entries[user] = Entry{version, std::move(text)};
    }

private:
    static constexpr std::size_t kShards = 16;
    struct Entry {
        std::int64_t version = 0;
        Text text;
    };
    struct Shard {
        std::mutex m;
        std::unordered_map<std::int64_t, Entry> entries;
        std::size_t bytes = 0;
    };
    Shard& shard(std::int64_t user) { return shards_[static_cast<std::size_t>(user) % kShards]; }

    std::size_t perShard_;
    std::array<Shard, kShards> shards_;
};

}  // namespace qvs
