#include "Desktop/SandboxSocial.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_set>
#include <utility>

#include "Protocol/SandboxToken.h"
#include "services/FileUtils.h"

#include "Classes/QVLog.h"

namespace {

using Person = SandboxSocial::Person;

// The reference server seeds its bots under these names, in this order (Server/game/Bots.cpp).
const char* const kBotNames[] = {"Maya Brooks", "Leo Fischer", "Priya Nair", "Tomas Ortega", "Hana Sato", "Owen Clarke"};
const char* const kInviteeNames[] = {"Rosa Quill", "Ivan Marsh", "Tess Albright", "Omar Field", "Lena Frost"};

// Creates every missing directory of path's parent (0700: the graph is the player's own).
bool makeParents(const std::string& path) {
    // The search starts at 1 to skip the leading slash. "/a/b/social.json" makes "/a" and "/a/b";
    // the last part is the file and is left alone.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        // A directory that already exists counts as success, also when another game made it a
        // moment earlier.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The whole file when it exists and is small enough; nullopt otherwise.
std::optional<std::string> readSmallFile(const std::string& path, bool& tooBig) {
    // Tells the two empty results apart: nullopt with tooBig false means the file could not be
    // opened, with tooBig true that it passed the limit.
    tooBig = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    char buf[8192];
    // The last read usually comes up short and fails, yet still delivers bytes; the gcount() test
    // keeps that tail.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > SandboxSocial::kMaxFileBytes) {
            tooBig = true;
            return std::nullopt;
        }
    }
    return data;
}

std::string member(const rapidjson::Value& o, const char* name) {
    auto it = o.FindMember(name);
    if (it == o.MemberEnd() || !it->value.IsString()) return "";
    // The length is passed on, so a string with a NUL inside is not cut short.
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::int64_t intMember(const rapidjson::Value& o, const char* name) {
    auto it = o.FindMember(name);
    return it != o.MemberEnd() && it->value.IsInt64() ? it->value.GetInt64() : 0;
}

// An id as this host makes them (digits), or a bot's ("bot" and digits).
bool plausibleId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    // The digits must follow the prefix: "bot12" passes, while "bot" alone fails because nothing
    // is left after position 3.
    std::size_t from = id.rfind("bot", 0) == 0 ? 3 : 0;
    return from < id.size() && std::all_of(id.begin() + static_cast<long>(from), id.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
}

void putString(rapidjson::PrettyWriter<rapidjson::StringBuffer>& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
}

// Holds an exclusive lock on a file next to the graph while it is read and rewritten, so two
// games logging in at the same moment do not drop each other's login.
class GraphLock {
public:
    explicit GraphLock(const std::string& graphFile) {
        // The lock has a file of its own because read() may rename the graph while the lock is
        // held, and a lock taken on the graph would move away with it.
        fd_ = open((graphFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            // A signal can interrupt the wait, in which case it starts again.
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~GraphLock() {
        if (fd_ >= 0) close(fd_);  // releases the lock
    }
    GraphLock(const GraphLock&) = delete;
    GraphLock& operator=(const GraphLock&) = delete;

private:
    int fd_ = -1;
};

// The sandbox's secret: read from its file, or made there (0600, whole before it appears
// under its name, so two games logging in at once agree on one). A file others may read is
// not used: a secret anyone can read signs nothing.
std::optional<std::string> sandboxSecret(const std::string& path) {
    if (path.empty() || !makeParents(path)) return std::nullopt;
    // A symbolic link at this path is refused with an error other than ENOENT, so it does not lead
    // to a new secret being made.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        // The secret, then a random part of the temporary name: a game of this user in another
        // pid namespace may have this one's pid, and its temporary file is never reused.
        constexpr std::size_t kSecret = protocol::sandboxtoken::kSecretBytes;
        unsigned char raw[kSecret + 8];
        std::size_t got = 0;
        // getrandom() may return fewer bytes than asked for or be interrupted, so the loop goes on
        // until the buffer is full.
        while (got < sizeof raw) {
            ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            got += static_cast<std::size_t>(n);
        }
        static const char digits[] = "0123456789abcdef";
        std::string text, suffix;
        for (std::size_t i = 0; i < sizeof raw; ++i) {
            // The first kSecret bytes become the secret and the last 8 the suffix, each as two hex
            // digits: byte 0x3f is written as "3f", and the suffix is 16 characters long.
            std::string& to = i < kSecret ? text : suffix;
            to += digits[raw[i] >> 4];
            to += digits[raw[i] & 15];
        }
        text += '\n';
        std::string tmp = path + ".new" + std::to_string(getpid()) + "-" + suffix;
        int w = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (w < 0) return std::nullopt;
        std::size_t put = 0;
        // write() may take only part of the text. Stopping early leaves put short, which the check
        // below turns into a failure.
        while (put < text.size()) {
            ssize_t n = write(w, text.data() + put, text.size() - put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            put += static_cast<std::size_t>(n);
        }
        // The data is flushed to disk before the file gets its final name, so that name does not
        // stand for contents still unwritten.
        bool ok = put == text.size() && fsync(w) == 0;
        close(w);
        // link() never replaces an existing file, unlike rename(). EEXIST means another game
        // finished first, which is fine: its secret is the one to use.
        if (ok && link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
        unlink(tmp.c_str());
        if (!ok) return std::nullopt;
        // Read back from the final name instead of using the text in memory, since the file there
        // may be the other game's.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    // Only a regular file of this user with no group or other permissions is read: 0600 passes,
    // while 0640 leaves 040 under the mask and is refused. The checks use the open descriptor, so
    // they concern the very file that is read. The size limit lets one read into the buffer below
    // take it all.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size < 4096) {
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) text.assign(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Also catches a file refused above, whose text is still empty.
    if (text.size() < 16) return std::nullopt;
    return text;
}

}  // namespace

SandboxSocial::SandboxSocial(std::string graphFile, std::string dataDir)
    : graphFile_(std::move(graphFile)), dataDir_(std::move(dataDir)) {}

std::string SandboxSocial::defaultGraphFile() {
    std::string base;
    // A relative XDG_DATA_HOME is ignored and HOME is tried next. With HOME=/home/u the result is
    // /home/u/.local/share/quorvixquest-sandbox/social.json; with neither variable usable it is
    // "", which update() treats as having no place to write.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        return "";
    }
    if (base.back() != '/') base += '/';
    return base + "quorvixquest-sandbox/social.json";
}

std::string SandboxSocial::cleanName(const std::string& name) {
    std::string out;
    // Counts UTF-8 characters, not bytes, so an accented letter uses up one place of the limit
    // like a plain one.
    std::size_t chars = 0;
    bool blank = false;
    for (std::size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // The lead byte gives the length of the sequence: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte on its own matches no pattern and gets 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool whole = len > 0 && i + len <= name.size();
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        // Only one byte is skipped, so a good character right after a broken one is still found. A
        // tab counts as a blank, but other control characters leave no gap: "a\nb" becomes "ab".
        if (!whole || c < 0x20 || c == 0x7f) {  // stray bytes and control characters go
            blank = blank || c == '\t';
            ++i;
            continue;
        }
        if (c == ' ') {
            blank = true;
            ++i;
            continue;
        }
        // A run of blanks is remembered and written as one space only when another character
        // follows. That trims both ends: "  ada   b " becomes "ada b".
        bool space = blank && !out.empty();
        // The space and the character after it must fit together, so a name cut at the limit never
        // ends in a space.
        if (chars + (space ? 2 : 1) > kMaxNameChars) break;
        if (space) {
            out += ' ';
            ++chars;
        }
        blank = false;
        out.append(name, i, len);
        ++chars;
        i += len;
    }
    return out;
}

std::string SandboxSocial::idForName(const std::string& name) {
    // FNV-1a over the cleaned name with ASCII letters folded, so "ada  LOVELACE " is Ada Lovelace.
    std::string key = cleanName(name);
    // session() computes the id again and compares it with the stored one, so a change to this
    // hash or to cleanName() makes existing sessions invalid and gives known players new ids.
    std::uint64_t h = 1469598103934665603ULL;
    for (char ch : key) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Bytes of multi-byte characters are not folded, so names that differ in the case of an
        // accented letter get different ids.
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        h ^= c;
        h *= 1099511628211ULL;
    }
    char digits[32];
    // The remainder is padded to 11 digits, so each id has 15: a remainder of 42 gives
    // "100000000000042". It is digits only, as plausibleId() requires, and cannot collide with a
    // bot's id.
    std::snprintf(digits, sizeof digits, "1000%011llu", static_cast<unsigned long long>(h % 100000000000ULL));
    return digits;
}

const std::vector<Person>& SandboxSocial::bots() {
    static const std::vector<Person> list = [] {
        std::vector<Person> out;
        int n = 0;
        // Ids follow the position in the list, from "bot1" to "bot6", so reordering the names
        // would hand them to other bots.
        for (const char* name : kBotNames) out.push_back({"bot" + std::to_string(++n), name});
        return out;
    }();
    return list;
}

const std::vector<Person>& SandboxSocial::invitees() {
    static const std::vector<Person> list = [] {
        std::vector<Person> out;
        // The same id a login under this name would get; friendsOf() relies on that to notice when
        // an invitee has joined.
        for (const char* name : kInviteeNames) out.push_back({idForName(name), name});
        return out;
    }();
    return list;
}

// A missing or unusable file gives an empty graph, not an error. Although const, this may rename a
// damaged file on disk.
SandboxSocial::Graph SandboxSocial::read() const {
    Graph g;
    if (graphFile_.empty()) return g;
    bool tooBig = false;
    std::optional<std::string> data = readSmallFile(graphFile_, tooBig);
    if (!data && !tooBig) return g;  // none yet
    rapidjson::Document doc;
    if (data) doc.Parse<rapidjson::kParseIterativeFlag>(data->c_str(), data->size());  // any depth, no recursion
    // An oversized file has no data and takes the same way as one that does not parse: it is moved
    // aside, so the next write cannot overwrite it.
    if (!data || doc.HasParseError() || !doc.IsObject()) {
        // Kept for a look, out of the way of the next write.
        std::string aside = graphFile_ + kDamagedSuffix;
        if (std::rename(graphFile_.c_str(), aside.c_str()) == 0)
            QVLOG("sandbox social file %s could not be read; moved to %s", graphFile_.c_str(), aside.c_str());
        else
            QVLOG("sandbox social file %s could not be read", graphFile_.c_str());
        return g;
    }
    // Whatever is well formed is kept; anything else is skipped.
    if (auto it = doc.FindMember("players"); it != doc.MemberEnd() && it->value.IsArray()) {
        std::unordered_set<std::string> seen;  // a graph of 5,000 friends is read in one frame
        for (const auto& p : it->value.GetArray()) {
            if (!p.IsObject()) continue;
            Person person{member(p, "id"), cleanName(member(p, "name"))};
            if (!plausibleId(person.id) || person.name.empty()) continue;
            // For a repeated id the first entry wins. Entries past kMaxPlayers are dropped in file
            // order, whatever their login times.
            if (g.players.size() < kMaxPlayers && seen.insert(person.id).second)
                g.players.emplace_back(person, intMember(p, "lastLogin"));
        }
    }
    if (auto it = doc.FindMember("invitations"); it != doc.MemberEnd() && it->value.IsArray()) {
        for (const auto& v : it->value.GetArray()) {
            if (!v.IsObject()) continue;
            Invitation inv{member(v, "from"), member(v, "fromName"), member(v, "to"), member(v, "toName"),
                           intMember(v, "time")};
            // Both ids are required; a missing name is kept as "" and a missing time as 0.
            if (inv.fromId.empty() || inv.toId.empty()) continue;
            g.invitations.push_back(std::move(inv));
        }
    }
    return g;
}

bool SandboxSocial::write(const Graph& g) const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 4);
    w.StartObject();
    w.Key("players");
    w.StartArray();
    for (const auto& [p, last] : g.players) {
        w.StartObject();
        putString(w, "id", p.id);
        putString(w, "name", p.name);
        w.Key("lastLogin");
        w.Int64(last);
        w.EndObject();
    }
    w.EndArray();
    w.Key("invitations");
    w.StartArray();
    for (const Invitation& inv : g.invitations) {
        w.StartObject();
        putString(w, "from", inv.fromId);
        putString(w, "fromName", inv.fromName);
        putString(w, "to", inv.toId);
        putString(w, "toName", inv.toName);
        w.Key("time");
        w.Int64(inv.time);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    // The graph is written as a whole, so whatever read() skipped is gone from the file after the
    // next update.
    if (!kite::atomicWriteFile(graphFile_, std::string(buffer.GetString(), buffer.GetSize()))) {
        QVLOG("cannot write the sandbox social file %s", graphFile_.c_str());
        return false;
    }
    return true;
}

template <class F>
bool SandboxSocial::update(F&& change) const {
    // The directory has to exist before the lock is taken, because the lock file lives in it. On
    // this early return the change function is not called at all.
    if (graphFile_.empty() || !makeParents(graphFile_)) {
        QVLOG("no place for the sandbox social file (%s)", graphFile_.empty() ? "no home directory" : graphFile_.c_str());
        return false;
    }
    GraphLock lock(graphFile_);
    // Read again under the lock, never taken from an earlier copy, so a login another game has
    // just written is kept. The lock is released only after write() has returned.
    Graph g = read();
    change(g);
    return write(g);
}

std::string SandboxSocial::secretFile() const {
    std::size_t slash = graphFile_.rfind('/');
    // Without a slash there is no directory to put the secret in; the empty result makes
    // sandboxSecret() give up.
    if (slash == std::string::npos) return "";
    return graphFile_.substr(0, slash + 1) + std::string(protocol::sandboxtoken::kSecretFileName);
}

std::string SandboxSocial::accessToken(const Person& me, std::int64_t now) const {
    std::optional<std::string> secret = sandboxSecret(secretFile());
    if (!secret) {
        QVLOG("no sandbox Facebook secret at %s; the game server will refuse this login",
              secretFile().empty() ? "(no home directory)" : secretFile().c_str());
        return "";
    }
    // The expiry goes into the signed text and also into the token itself, so altering it in the
    // token would no longer match the signature. now has to be in seconds, like the lifetime.
    const std::int64_t expiry = now + protocol::sandboxtoken::kLifetimeSeconds;
    const std::string text = protocol::sandboxtoken::signedText(me.id, me.name, expiry);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), secret->data(), static_cast<int>(secret->size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len))
        return "";
    // The MAC is raw bytes and may contain zeros, so its length is passed along; for SHA-256 that
    // is 32.
    return protocol::sandboxtoken::format(expiry, std::string(reinterpret_cast<const char*>(mac), len));
}

std::vector<Person> SandboxSocial::players() const {
    Graph g = read();
    // Newest login first; players with equal times keep their order in the file.
    std::stable_sort(g.players.begin(), g.players.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Person> out;
    for (auto& [p, last] : g.players) out.push_back(std::move(p));
    return out;
}

std::optional<Person> SandboxSocial::login(const std::string& name, std::int64_t now) {
    Person me{idForName(name), cleanName(name)};
    if (me.name.empty()) return std::nullopt;
    // The function also changes me: after a first login as "Ada Lovelace", logging in as "ada
    // lovelace" returns the stored spelling. If update() finds no place for the file, me keeps the
    // name as typed.
    update([&](Graph& g) {
        auto it = std::find_if(g.players.begin(), g.players.end(), [&](const auto& q) { return q.first.id == me.id; });
        if (it != g.players.end()) {
            me.name = it->first.name;  // the spelling of the first login stays
            it->second = now;
        } else {
            g.players.emplace_back(me, now);
            // The graph keeps the most recent logins.
            if (g.players.size() > kMaxPlayers) {
                auto oldest = std::min_element(g.players.begin(), g.players.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
                g.players.erase(oldest);
            }
        }
    });
    // The session stands even when the shared file could not be written: this game can go on.
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 4);
    w.StartObject();
    putString(w, "id", me.id);
    putString(w, "name", me.name);
    w.EndObject();
    // Written after the update, so the session carries the name's stored spelling, whose id is the
    // same because letter case is folded.
    if (!kite::atomicWriteFile(dataDir_ + kSessionFile, std::string(buffer.GetString(), buffer.GetSize())))
        QVLOG("cannot write the sandbox session %s%s", dataDir_.c_str(), kSessionFile);
    return me;
}

std::optional<Person> SandboxSocial::session() const {
    bool tooBig = false;
    std::optional<std::string> data = readSmallFile(dataDir_ + kSessionFile, tooBig);
    if (!data) return std::nullopt;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(data->c_str(), data->size());
    if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
    // The stored name is cleaned and hashed again, and an id that does not match counts as no
    // session. An edited name therefore needs its matching id.
    Person me{member(doc, "id"), cleanName(member(doc, "name"))};
    // Only a session this host could have written: the id is the name's.
    if (me.name.empty() || me.id != idForName(me.name)) return std::nullopt;
    return me;
}

void SandboxSocial::logout() {
    std::string path = dataDir_ + kSessionFile;
    // A session file that is already gone is no error, so logging out twice is harmless.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) QVLOG("cannot remove the sandbox session %s", path.c_str());
}

SandboxSocial::Friends SandboxSocial::friendsOf(const Person& me) const {
    Friends f;
    // Read once and used for both lists, so they agree even if another game logs in meanwhile.
    std::vector<Person> everyone = players();
    for (const Person& p : everyone)
        if (p.id != me.id) f.withGame.push_back(p);
    for (const Person& b : bots()) f.withGame.push_back(b);
    for (const Person& i : invitees()) {
        // An invitee who has logged in on this machine is already in withGame as a player and must
        // not appear in both lists.
        bool joined = std::any_of(everyone.begin(), everyone.end(), [&](const Person& p) { return p.id == i.id; });
        if (!joined && i.id != me.id) f.withoutGame.push_back(i);
    }
    return f;
}

std::string SandboxSocial::nameOf(const std::string& id) const {
    // Players come first, so the spelling stored at login wins over the invitee list's for the
    // same id. Each call reads the graph file again.
    for (const Person& p : players())
        if (p.id == id) return p.name;
    for (const auto* list : {&bots(), &invitees()})
        for (const Person& p : *list)
            if (p.id == id) return p.name;
    return "";
}

void SandboxSocial::recordInvitation(const Person& from, const Person& to, std::int64_t now) {
    update([&](Graph& g) {
        g.invitations.push_back({from.id, from.name, to.id, to.name, now});
        // The oldest sit at the front: with three too many, the first three go. read() does not
        // limit this list, so more than one may have to be removed.
        if (g.invitations.size() > kMaxInvitations)
            g.invitations.erase(g.invitations.begin(),
                                g.invitations.begin() + static_cast<long>(g.invitations.size() - kMaxInvitations));
    });
}

std::vector<SandboxSocial::Invitation> SandboxSocial::invitations() const { return read().invitations; }
