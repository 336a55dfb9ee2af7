// The SQLite backend of Store: one database file in WAL mode. SQL and the mapping of rows
// to the model only; the rules run inside transact().
//
// Reads run on a small pool of connections, one per worker thread that needs one, and
// never wait for writers (WAL readers see the last commit). Every write goes through one
// writer thread that owns the only write connection and commits in groups: it takes all
// the writes waiting, runs each in its own savepoint inside one transaction, commits once
// and only then answers their callers. With synchronous=FULL that commit syncs the log, so
// an acknowledged write survives a crash of the process or of the machine, and the cost
// of the sync is shared by every write of the group.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "Server/Log.h"
#include "Server/store/Rows.h"
#include "Server/store/SqliteDb.h"
#include "Server/store/SqliteGroup.h"
#include "Server/store/SqliteSchema.h"
#include "Server/store/Store.h"
#include "Server/store/WinCounts.h"

namespace qvs {

namespace {

// The most writes taken into one transaction; the rest wait for the next round. With 600 queued,
// the first group takes 512 and the next the remaining 88, plus whatever has arrived since.
constexpr std::size_t kMaxGroup = 512;

// An exclusive lock on a side file beside the database (`<db>.init-lock`, empty), held while
// a process sets the file up: switching it to WAL, the quick check and the migrations. Two
// processes starting on one new file both hold a shared lock when they ask for WAL, and
// SQLite then refuses one at once, without its busy handler, rather than let them deadlock;
// under this lock the second one simply waits for the first, and then finds the file in WAL
// mode and current. A lock of its own file, not of the database's: SQLite's POSIX locks on
// the database would be dropped by closing any other descriptor of it in this process.
class SetupLock {
public:
    explicit SetupLock(const std::string& dbPath) {
        // O_CLOEXEC matters for the lock itself: a flock lives as long as any copy of the
        // descriptor, so a program started from this process would otherwise keep it held.
        // O_NOFOLLOW makes the open fail when the name is a symbolic link. The file is left in
        // place afterwards; only the lock on it goes.
        fd_ = ::open((dbPath + ".init-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        int rc;
        // Blocks until the present holder lets go. A signal can cut the wait short with EINTR,
        // which is no failure, so the call is repeated.
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            // Saved before the close, which may overwrite errno.
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SetupLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // Why it is not held.
    const char* why() const { return std::strerror(error_); }

private:
    int fd_ = -1;
    int error_ = 0;
};

using rowio::rankAmong;
using rowio::readChallenge;
using rowio::readUser;

// An empty result has two meanings, no such row or a failed statement; `failed` tells them apart.
std::optional<Challenge> loadChallenge(sql::Connection& c, Id id, bool& failed) {
    auto st = c.prepare("SELECT " QV_CHALLENGE_COLS " FROM challenges c WHERE c.id = ?");
    st.bind(1, id);
    std::optional<Challenge> out;
    if (st.step()) out = readChallenge(st, 0);
    failed = st.failed();
    return out;
}

std::optional<User> loadUser(sql::Connection& c, Id id, bool& failed) {
    auto st = c.prepare("SELECT " QV_USER_COLS " FROM users u WHERE u.id = ?");
    st.bind(1, id);
    std::optional<User> out;
    if (st.step()) out = readUser(st, 0);
    failed = st.failed();
    return out;
}

}  // namespace

//------------------------------------------------------------------------------------------

class SqliteStore final : public Store {
public:
    // Keeps the options and nothing more. The store can be used once open() has returned true,
    // since the writer thread that answers every write starts there.
    explicit SqliteStore(StoreOptions o) : opt_(std::move(o)) {}
    ~SqliteStore() override;

    bool open(std::string& error);

    bool transact(const std::function<bool(Tx&)>& fn) override;
    bool healthy() override;
    Found session(std::string_view keyHash, Session& out) override;
    void touchSession(std::string_view keyHash, Id userId, Time at, std::function<void(bool)> done) override;
    std::optional<User> user(Id id) override;
    std::optional<User> userByFacebookId(std::string_view facebookId) override;
    std::vector<User> usersByFacebookIds(const std::vector<std::string>& facebookIds) override;
    std::vector<User> recentPlayers(Time since, int limit) override;
    std::vector<User> bots() override;
    std::optional<Challenge> challenge(Id id) override;
    std::vector<GameRow> games(Id userId, std::string_view hidden, int limit) override;
    std::vector<Challenge> awaitingMove(Id userId, Time changedBy, std::string_view out, int limit) override;
    std::vector<Challenge> finishedByLast(Id userId, Time changedBy, std::string_view out, int limit) override;
    std::vector<Id> unfinishedOpponents(Id userId, std::string_view out) override;
    std::vector<RankRow> singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) override;
    std::vector<RankRow> multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) override;

private:
    // A write: runs inside the group's transaction on the writer connection; false rolls
    // back this write alone.
    using WriteFn = std::function<bool(sql::Connection&)>;

    // Where a caller in write() and the writer thread meet. `done` says that an answer has come,
    // `committed` what it is, both under `m`. It is held by shared_ptr on both sides, so the
    // writer can still unlock and notify when the caller has already woken and returned.
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool committed = false;
    };
    // fn runs before the fate of its group is known: a later write or the COMMIT itself can still
    // undo what it did. Anything that tells the outside world of success therefore belongs after
    // the commit, in the waiting caller or in whenDone.
    struct Job {
        WriteFn fn;
        std::shared_ptr<Waiter> waiter;      // a caller waits for the commit, or:
        std::function<void(bool)> whenDone;  // told after the commit, nobody waiting
    };

    // Runs fn in the next group; true once the group that ran it has committed.
    bool write(WriteFn fn);
    // Queues fn without waiting; whenDone(committed) runs on the writer after the commit.
    void writeLater(WriteFn fn, std::function<void(bool)> whenDone);
    void writerLoop();
    bool configure(sql::Connection& c, std::string& error);

    // A pooled read connection for the length of one operation. A statement of it that
    // failed, or no connection at all, marks the reading thread (markReadFailed).
    class Reader {
    public:
        explicit Reader(SqliteStore& s);
        ~Reader();
        sql::Connection* operator->() { return c_.get(); }
        sql::Connection& operator*() { return *c_; }
        explicit operator bool() const { return c_ != nullptr; }

    private:
        SqliteStore& s_;
        // Null when no connection could be opened; otherwise owned here until the destructor puts
        // it back in the pool.
        std::unique_ptr<sql::Connection> c_;
        // The connection's failure count runs on from one user to the next, so only the difference
        // from this starting value belongs to the present one.
        std::uint64_t failuresBefore_ = 0;
    };

    StoreOptions opt_;
    // Device and inode together identify the file that open() found; healthy() compares them with
    // what the path names later.
    dev_t fileDevice_ = 0;
    ino_t fileInode_ = 0;
    // Set up by open() and, from the start of the writer thread on, used by that thread alone,
    // which is why it needs no lock.
    std::unique_ptr<sql::Connection> writer_;
    std::thread writerThread_;
    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    // Guarded by queueMutex_, as is stop_. Jobs leave in the order they came.
    std::deque<Job> queue_;
    bool stop_ = false;

    // Guards the list only. A connection taken from it belongs to one Reader, so queries run
    // without this lock.
    std::mutex poolMutex_;
    // Idle read connections. A new one is opened only when this is empty and none is closed before
    // the store goes, so their number settles at the most Readers that were in use at the same
    // time.
    std::vector<std::unique_ptr<sql::Connection>> pool_;
};

// Stops accepting writes, lets the writer finish what is queued and waits for it, so callers
// blocked in write() still get their answer. Setting stop_ under the mutex matters: otherwise the
// writer could test it, miss the change and the notification, and then sleep for good. The join
// must come before the members go, as the thread uses the queue and the connection.
SqliteStore::~SqliteStore() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stop_ = true;
    }
    queueCv_.notify_all();
    // Not joinable when open() failed, since the thread is started as its last step.
    if (writerThread_.joinable()) writerThread_.join();
}

// These settings belong to a connection and are not stored in the file, so the writer and every
// new reader go through here. Foreign keys in particular go unchecked on a connection that has not
// asked for them.
bool SqliteStore::configure(sql::Connection& c, std::string& error) {
    sqlite3_busy_timeout(c.raw(), opt_.busyTimeoutMs);
    bool ok = c.run(opt_.fullSync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL") &&
              c.run("PRAGMA foreign_keys = ON") && c.run("PRAGMA temp_store = MEMORY");
    if (!ok) error = c.lastError();
    return ok;
}

bool SqliteStore::open(std::string& error) {
    // A missing or empty file would silently become a new, empty database: only when asked.
    struct stat st {};
    bool exists = ::stat(opt_.path.c_str(), &st) == 0;
    // st_size is looked at only when the stat succeeded. With `create` set, a file that already
    // holds a database is opened as it is and not replaced.
    if (!opt_.create && (!exists || st.st_size == 0)) {
        error = (exists ? "the database file " + opt_.path + " is empty" : "no database file " + opt_.path) +
                "; start with --init to create a new database there";
        return false;
    }
    // Lives until open() returns, by whichever path, so the lock covers every step below and no
    // error return can leave it held.
    SetupLock setup(opt_.path);
    if (!setup.held()) {
        error = "cannot lock " + opt_.path + ".init-lock: " + setup.why();
        return false;
    }
    writer_ = std::make_unique<sql::Connection>();
    // Creation can be allowed here because a missing file was turned away above unless it was
    // asked for.
    if (!writer_->open(opt_.path, true, error)) return false;
    // The busy time-out comes before the first statement: a process already serving on the
    // file may be writing.
    if (!configure(*writer_, error)) return false;
    {
        auto mode = writer_->prepare("PRAGMA journal_mode = WAL");
        if ((mode.step() ? mode.text(0) : "") != "wal") {
            error = "cannot switch the database to WAL mode: " + writer_->lastError();
            return false;
        }
    }
    {
        auto check = writer_->prepare("PRAGMA quick_check");
        // A sound file gives the single row "ok"; otherwise the rows describe problems, and the
        // first of them goes into the message. If the check cannot run at all, the connection's
        // error takes its place.
        std::string verdict = check.step() ? check.text(0) : writer_->lastError();
        if (verdict != "ok") {
            error = "the database " + opt_.path + " is damaged (quick_check: " + verdict +
                    "); restore a backup (docs/server.md, Storage)";
            return false;
        }
    }
    if (!sql::migrate(*writer_, error)) return false;
    // What the path named when it was opened: a file deleted or replaced under the server
    // is noticed by the health check.
    if (::stat(opt_.path.c_str(), &st) == 0) {
        fileDevice_ = st.st_dev;
        fileInode_ = st.st_ino;
    }
    // Last on purpose: a failed open leaves no thread behind, and this thread no longer touches
    // writer_ once the new one has it.
    writerThread_ = std::thread([this] { writerLoop(); });
    return true;
}

// Takes the connection returned most recently, or opens a new one when none is idle. The pool lock
// covers only the look into the list, so a slow open does not hold up other readers.
SqliteStore::Reader::Reader(SqliteStore& s) : s_(s) {
    {
        std::lock_guard<std::mutex> lock(s.poolMutex_);
        if (!s.pool_.empty()) {
            c_ = std::move(s.pool_.back());
            s.pool_.pop_back();
            failuresBefore_ = c_->failures();
            return;
        }
    }
    // Kept in a local until every setting has been applied. If a step fails it is closed here and
    // c_ stays null, which callers test with `if (!r)`. Opening without `create` keeps a read from
    // making a new file where the database used to be, and query_only makes a write through a
    // reader fail.
    auto c = std::make_unique<sql::Connection>();
    std::string error;
    // A small page cache each: there is one reader per worker that needed one.
    if (!c->open(s.opt_.path, false, error) || !s.configure(*c, error) || !c->run("PRAGMA query_only = ON") ||
        !c->run("PRAGMA cache_size = -1024")) {
        log::error("db_open_failed", {{"error", error}});
        markReadFailed();
        return;
    }
    failuresBefore_ = c->failures();
    c_ = std::move(c);
}

// Returns the connection and reports failures of this use through markReadFailed, which is how the
// read methods can return a plain empty result on error. Statements must be declared after their
// Reader: locals go in reverse order, so each statement is reset before another thread can take
// the connection.
SqliteStore::Reader::~Reader() {
    if (!c_) return;
    if (c_->failures() != failuresBefore_) markReadFailed();
    std::lock_guard<std::mutex> lock(s_.poolMutex_);
    s_.pool_.push_back(std::move(c_));
}

// Blocks the calling thread until its group has been decided, so fn may capture the caller's
// locals by reference. It must not be called on the writer thread, from a WriteFn or a whenDone,
// because that thread would then wait for itself. The result speaks for the group: a job whose fn
// returned false is rolled back alone and still sees true here, so callers keep their own verdict.
bool SqliteStore::write(WriteFn fn) {
    auto w = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Once stop_ is set the writer may already have ended, and a job queued now might never be
        // answered.
        if (stop_) return false;
        queue_.push_back({std::move(fn), w, nullptr});
    }
    queueCv_.notify_one();
    std::unique_lock<std::mutex> lock(w->m);
    // The predicate covers a writer that answered before this wait began, as well as spurious
    // wake-ups.
    w->cv.wait(lock, [&] { return w->done; });
    return w->committed;
}

// The caller moves on at once, so fn and whenDone must own what they use, as touchSession does
// with its copy of the key. While the store is stopping the job is dropped and whenDone is not
// called.
void SqliteStore::writeLater(WriteFn fn, std::function<void(bool)> whenDone) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stop_) return;
        queue_.push_back({std::move(fn), nullptr, std::move(whenDone)});
    }
    queueCv_.notify_one();
}

// Groups form by themselves: while one commit is syncing, new jobs pile up, and the next round
// takes them together. A lone job is not held back to wait for company.
void SqliteStore::writerLoop() {
    sql::Connection& c = *writer_;
    std::vector<Job> group;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueCv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // stop_ alone does not end the loop: the wait also returns with jobs still queued, and
            // those are written first.
            if (queue_.empty()) return;  // stopping, and everything queued has been written
            while (!queue_.empty() && group.size() < kMaxGroup) {
                group.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        // Runs without the queue lock, so callers can go on queueing during the writes and the
        // sync. `group` must not change meanwhile, since the jobs are called by index.
        bool committed = sql::commitGroup(c, group.size(), [&](std::size_t i) { return group[i].fn(c); });
        for (Job& j : group) {
            if (!j.waiter) {
                // Runs on the writer thread: time spent in it delays the callers later in this
                // group and the whole next one.
                if (j.whenDone) j.whenDone(committed);
                continue;
            }
            std::lock_guard<std::mutex> lock(j.waiter->m);
            j.waiter->done = true;
            j.waiter->committed = committed;
            j.waiter->cv.notify_one();
        }
        // Destroys the closures and releases the waiters before the loop may sleep again.
        group.clear();
    }
}

//------------------------------------------------------------------------------------------
// One transaction: a savepoint of the writer's group on the writer connection. Any failed
// statement marks the whole transaction failed.

namespace {

// Gives one transact() callback its view of the database. Jobs of a group run one after another on
// the same connection, so this sees what earlier jobs of the group wrote, though it is not
// committed yet. Each method passes its outcome through done(), check(), sweep() or removing(),
// which record a failure in failed_; transact() reads that afterwards and rolls back even when the
// callback ignored the error.
class SqliteTx final : public Tx {
public:
    explicit SqliteTx(sql::Connection& c) : c_(c) {}
    bool failed() const { return failed_; }

    std::optional<User> user(Id id) override {
        auto st = c_.prepare("SELECT " QV_USER_COLS " FROM users u WHERE u.id = ?");
        st.bind(1, id);
        std::optional<User> out;
        if (st.step()) out = readUser(st, 0);
        return check(st, std::move(out));
    }

    std::optional<User> userByFacebookId(std::string_view facebookId) override {
        auto st = c_.prepare("SELECT " QV_USER_COLS " FROM users u WHERE u.facebook_id = ?");
        st.bind(1, facebookId);
        std::optional<User> out;
        if (st.step()) out = readUser(st, 0);
        return check(st, std::move(out));
    }

    int botCount() override {
        auto st = c_.prepare("SELECT count(*) FROM users WHERE bot = 1");
        int n = st.step() ? static_cast<int>(st.integer(0)) : 0;
        return check(st, n);
    }

    // Returns the new id, or 0 when the insert failed. An empty Facebook id is stored as NULL: the
    // lookup by that id then cannot match the account, and pruneGuests recognises it by IS NULL.
    // Reading turns it back into an empty string.
    Id insertUser(const NewAccount& a, Time now) override {
        bool ok = c_.prepare(
                        "INSERT INTO users (name, facebook_id, thumbnail, gender, push_id, bot, created_at, last_active) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                      .bind(1, a.name)
                      .bind(2, a.facebookId.empty() ? std::nullopt : std::optional<std::string>(a.facebookId))
                      .bind(3, a.thumbnail)
                      .bind(4, a.gender)
                      .bind(5, a.pushId)
                      .bind(6, a.bot ? 1 : 0)
                      .bind(7, now)
                      .bind(8, now)
                      .exec();
        // The last insert id belongs to the connection, and only the writer thread inserts on this
        // one, so nothing can come in between.
        return done(ok) ? c_.lastInsertId() : 0;
    }

    // Saves just the listed columns: Facebook id, bot flag, total wins and games version stay as
    // they are, whatever `u` holds. An id without a row changes nothing and still counts as
    // success.
    bool updateUser(const User& u) override {
        return done(c_.prepare(
                          "UPDATE users SET name = ?, thumbnail = ?, gender = ?, push_id = ?, last_active = ? WHERE id = ?")
                        .bind(1, u.name)
                        .bind(2, u.thumbnail)
                        .bind(3, u.gender)
                        .bind(4, u.pushId)
                        .bind(5, u.lastActive)
                        .bind(6, u.id)
                        .exec());
    }

    bool insertSession(std::string_view keyHash, Id userId, Time now) override {
        return done(c_.prepare("INSERT INTO sessions (key_hash, user_id, created_at, last_used) VALUES (?, ?, ?, ?)")
                        .bind(1, keyHash)
                        .bind(2, userId)
                        .bind(3, now)
                        .bind(4, now)
                        .exec());
    }

    // The inner query lists the user's sessions newest first and skips the first `keep`; what is
    // left is deleted. With five sessions and keep = 3 the two oldest go. SQLite takes OFFSET only
    // after a LIMIT, and -1 means no limit. key_hash settles the order of sessions created at the
    // same time.
    bool trimSessions(Id userId, int keep) override {
        return done(
            c_.prepare("DELETE FROM sessions WHERE key_hash IN (SELECT key_hash FROM sessions WHERE user_id = ?1 "
                       "ORDER BY created_at DESC, key_hash DESC LIMIT -1 OFFSET ?2)")
                .bind(1, userId)
                .bind(2, keep)
                .exec());
    }

    // `existed` is false both for an unknown key and for a failed statement; the return value
    // tells which. changes() must be read before another statement alters rows on this connection.
    bool deleteSession(std::string_view keyHash, bool& existed) override {
        bool ok = done(c_.prepare("DELETE FROM sessions WHERE key_hash = ?").bind(1, keyHash).exec());
        existed = ok && c_.changes() > 0;
        return ok;
    }

    // session() hands this counter out with every session, so a change of a player's games can be
    // seen without reading the games. If a and b are the same id, the row matches once and goes up
    // by one.
    bool bumpGames(Id a, Id b) override {
        return done(c_.prepare("UPDATE users SET games_version = games_version + 1 WHERE id IN (?, ?)")
                        .bind(1, a)
                        .bind(2, b)
                        .exec());
    }

    // Finds the opponents through the user's own series rows, which is enough because
    // setLatestGame writes a row for each direction.
    bool bumpGamesOfOpponents(Id userId) override {
        return done(c_.prepare(
                          "UPDATE users SET games_version = games_version + 1 WHERE id IN "
                          "(SELECT opponent_id FROM series WHERE user_id = ?)")
                        .bind(1, userId)
                        .exec());
    }

    std::optional<Challenge> challenge(Id id) override {
        auto st = c_.prepare("SELECT " QV_CHALLENGE_COLS " FROM challenges c WHERE c.id = ?");
        st.bind(1, id);
        std::optional<Challenge> out;
        if (st.step()) out = readChallenge(st, 0);
        return check(st, std::move(out));
    }

    // The most recent game of a against b, or 0 when they have no series. A failed read also gives
    // 0 but marks the transaction.
    Id latestGame(Id a, Id b) override {
        auto st = c_.prepare("SELECT latest_id FROM series WHERE user_id = ? AND opponent_id = ?");
        st.bind(1, a).bind(2, b);
        Id latest = st.step() ? st.integer(0) : 0;
        return check(st, latest);
    }

    // Returns the new id, or 0 on failure; n.id is not used. The shared field list fills
    // placeholders 1 to 14, and the three columns that belong to a new game follow at 15 to 17. A
    // field added to QV_GAME_FIELDS and putGameFields therefore also needs another placeholder
    // here and in updateChallenge, and the fixed numbers after it must move up.
    Id insertChallenge(const Challenge& n) override {
        auto st = c_.prepare("INSERT INTO challenges (" QV_GAME_FIELDS
                             ", challenger_id, opponent_id, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        int i = 0;
        // The generic lambda picks the bind overload by each value's type, so an empty optional
        // becomes NULL.
        rowio::putGameFields(n, [&](const auto& v) { st.bind(++i, v); });
        st.bind(15, n.challengerId).bind(16, n.opponentId).bind(17, n.createdAt);
        return done(st.exec()) ? c_.lastInsertId() : 0;
    }

    // The two players and the creation time are not in the field list, so an update cannot change
    // them. The id takes placeholder 15, after the 14 fields.
    bool updateChallenge(const Challenge& n) override {
        auto st = c_.prepare("UPDATE challenges SET (" QV_GAME_FIELDS
                             ") = "
                             "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) WHERE id = ?");
        int i = 0;
        rowio::putGameFields(n, [&](const auto& v) { st.bind(++i, v); });
        return done(st.bind(15, n.id).exec());
    }

    // Writes the series from both sides, so each player's games can be found by their own user_id.
    // For a = 7, b = 9 and game 40 the rows are (7, 9, 40) and (9, 7, 40). An existing row gets
    // only a new latest_id and keeps its wins. If the second insert fails the first is undone with
    // the whole transaction.
    bool setLatestGame(Id a, Id b, Id challengeId) override {
        for (int side = 0; side < 2; ++side) {
            if (!done(c_.prepare(
                           "INSERT INTO series (user_id, opponent_id, latest_id) VALUES (?, ?, ?) "
                           "ON CONFLICT (user_id, opponent_id) DO UPDATE SET latest_id = excluded.latest_id")
                         .bind(1, side ? b : a)
                         .bind(2, side ? a : b)
                         .bind(3, challengeId)
                         .exec()))
                return false;
        }
        return true;
    }

    // Adds one win to every total kept for the winner, stopping at the first statement that fails.
    // The order matters: the wins_counts step reads wins_since and total_wins after they have gone
    // up, takes the value it finds as the new total and one less as the old. The series row must
    // exist already, since its UPDATE creates none; setLatestGame makes it.
    bool addWin(Id winner, Id loser, Time at) override {
        // For `at` = 1728000000 the day is 20000: wins_since goes up for days 19971 to 20000, and
        // older rows are deleted. Where a total rises from 4 to 5, wins_counts gains a player at 5
        // and loses one at 4, on both levels. A first win has no old place to leave, as the total
        // 0 is filtered out. Day 0 in wins_counts stands for all time, so the last DELETE spares
        // it. `WHERE true` keeps SQLite from reading ON CONFLICT as a join condition.
        return done(c_.prepare("UPDATE series SET wins = wins + 1 WHERE user_id = ? AND opponent_id = ?")
                        .bind(1, winner)
                        .bind(2, loser)
                        .exec()) &&
               done(c_.prepare("UPDATE users SET total_wins = total_wins + 1 WHERE id = ?").bind(1, winner).exec()) &&
               done(c_.prepare("INSERT INTO wins_daily (user_id, day, wins) VALUES (?, ?, 1) "
                               "ON CONFLICT (user_id, day) DO UPDATE SET wins = wins + 1")
                        .bind(1, winner)
                        .bind(2, at / 86400)
                        .exec()) &&
               // The win counts in every period starting on one of the 30 days up to its
               // own; periods starting earlier are no longer asked for.
               done(c_.prepare("INSERT INTO wins_since (user_id, since_day, wins) "
                               "SELECT ?1, ?2 - n, 1 FROM (WITH RECURSIVE o(n) AS (SELECT 0 UNION ALL "
                               "SELECT n + 1 FROM o WHERE n < 29) SELECT n FROM o) WHERE true "
                               "ON CONFLICT (user_id, since_day) DO UPDATE SET wins = wins + 1")
                        .bind(1, winner)
                        .bind(2, at / 86400)
                        .exec()) &&
               done(c_.prepare("DELETE FROM wins_since WHERE user_id = ? AND since_day < ?")
                        .bind(1, winner)
                        .bind(2, at / 86400 - 29)
                        .exec()) &&
               // The winner leaves its old total and joins the new one in every period the
               // win counts in and in all time (WinCounts.h); periods no longer asked for go.
               done(c_.prepare("INSERT INTO wins_counts (since_day, level, wins, part, players) "
                               "SELECT t.since_day, l.level, t.wins - b.back, CASE l.level WHEN 0 THEN ?3 ELSE ?4 END, "
                               "1 - 2 * b.back FROM (SELECT since_day, wins FROM wins_since WHERE user_id = ?1 "
                               "AND since_day BETWEEN ?2 - 29 AND ?2 UNION ALL SELECT 0, total_wins FROM users WHERE "
                               "id = ?1) t, "
                               "(SELECT 0 AS level UNION ALL SELECT 1) l, (SELECT 0 AS back UNION ALL SELECT 1) b "
                               "WHERE t.wins - b.back > 0 "
                               "ON CONFLICT (since_day, level, wins, part) DO UPDATE SET players = players + "
                               "excluded.players")
                        .bind(1, winner)
                        .bind(2, at / 86400)
                        .bind(3, wins::share(winner))
                        .bind(4, wins::block(winner))
                        .exec()) &&
               done(c_.prepare("DELETE FROM wins_counts WHERE since_day > 0 AND since_day < ?")
                        .bind(1, at / 86400 - 29)
                        .exec());
    }

    // The answer saved for this player and turn, or nothing when there is none. An answer saved as
    // an empty string still comes back as a value.
    std::optional<std::string> submission(Id userId, std::string_view turnUid) override {
        auto st = c_.prepare("SELECT answer FROM submissions WHERE user_id = ? AND turn_uid = ?");
        st.bind(1, userId).bind(2, turnUid);
        std::optional<std::string> out;
        if (st.step()) out = st.text(0);
        return check(st, std::move(out));
    }

    bool saveSubmission(Id userId, std::string_view turnUid, std::string_view answer, Time now) override {
        return done(c_.prepare("INSERT INTO submissions (user_id, turn_uid, answer, created_at) VALUES (?, ?, ?, ?)")
                        .bind(1, userId)
                        .bind(2, turnUid)
                        .bind(3, answer)
                        .bind(4, now)
                        .exec());
    }

    // m.id is not used; the database assigns the id by which pendingPush orders and deletePush
    // deletes.
    bool queuePush(const PushMessage& m) override {
        return done(c_.prepare(
                          "INSERT INTO push_messages (user_id, kind, text, from_id, challenge_id, created_at) "
                          "VALUES (?, ?, ?, ?, ?, ?)")
                        .bind(1, m.userId)
                        .bind(2, m.kind)
                        .bind(3, m.text)
                        .bind(4, m.fromId)
                        .bind(5, m.challengeId)
                        .bind(6, m.createdAt)
                        .exec());
    }

    // The inner query finds the newest message that is to go. With ids 1 to 5 and keep = 3 it
    // skips 5, 4 and 3 and yields 2, so 1 and 2 are deleted. With no more than `keep` messages it
    // yields NULL, the comparison is never true and nothing is deleted.
    bool trimPush(Id userId, int keep) override {
        return done(c_.prepare("DELETE FROM push_messages WHERE user_id = ?1 AND id <= (SELECT id FROM push_messages "
                               "WHERE user_id = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)")
                        .bind(1, userId)
                        .bind(2, keep)
                        .exec());
    }

    // Oldest first, and the messages stay queued; deletePush removes them, given the id of the
    // last one dealt with.
    std::vector<PushMessage> pendingPush(Id userId, int limit) override {
        std::vector<PushMessage> out;
        auto st = c_.prepare(
            "SELECT id, user_id, kind, text, from_id, challenge_id, created_at FROM push_messages "
            "WHERE user_id = ? ORDER BY id LIMIT ?");
        st.bind(1, userId).bind(2, limit);
        while (st.step()) {
            PushMessage m;
            m.id = st.integer(0);
            m.userId = st.integer(1);
            m.kind = st.text(2);
            m.text = st.text(3);
            m.fromId = st.integer(4);
            m.challengeId = st.integer(5);
            m.createdAt = st.integer(6);
            out.push_back(std::move(m));
        }
        // If a step fails halfway, the messages read so far are returned, but the transaction is
        // marked failed.
        return check(st, std::move(out));
    }

    bool deletePush(Id userId, Id upToId) override {
        return done(c_.prepare("DELETE FROM push_messages WHERE user_id = ? AND id <= ?").bind(1, userId).bind(2, upToId).exec());
    }

    // Pokes have a direction: one from 7 to 9 does not show when asking about 9 to 7.
    std::optional<Time> lastPoke(Id fromId, Id toId) override {
        auto st = c_.prepare("SELECT at FROM pokes WHERE from_id = ? AND to_id = ?");
        st.bind(1, fromId).bind(2, toId);
        std::optional<Time> out;
        if (st.step()) out = st.integer(0);
        return check(st, out);
    }

    bool savePoke(Id fromId, Id toId, Time at) override {
        return done(c_.prepare(
                          "INSERT INTO pokes (from_id, to_id, at) VALUES (?, ?, ?) "
                          "ON CONFLICT (from_id, to_id) DO UPDATE SET at = excluded.at")
                        .bind(1, fromId)
                        .bind(2, toId)
                        .bind(3, at)
                        .exec());
    }

    // Gives the stored state as it is, or nothing for a key without a row; working out the present
    // level is up to the caller. Reading and saving a bucket inside one transact() is atomic,
    // because no other write can run between the two.
    std::optional<RateBucket> rateBucket(std::string_view key) override {
        auto st = c_.prepare("SELECT milli_tokens, updated_at FROM rate_buckets WHERE key = ?");
        st.bind(1, key);
        std::optional<RateBucket> out;
        if (st.step()) out = RateBucket{st.integer(0), st.integer(1)};
        return check(st, out);
    }

    bool saveRateBucket(std::string_view key, const RateBucket& b) override {
        return done(c_.prepare(
                          "INSERT INTO rate_buckets (key, milli_tokens, updated_at) VALUES (?, ?, ?) "
                          "ON CONFLICT (key) DO UPDATE SET milli_tokens = excluded.milli_tokens, "
                          "updated_at = excluded.updated_at")
                        .bind(1, key)
                        .bind(2, b.milliTokens)
                        .bind(3, b.updatedAt)
                        .exec());
    }

    std::optional<SingleScore> singleScore(Id userId) override {
        auto st = c_.prepare("SELECT best, updated_at FROM single_scores WHERE user_id = ?");
        st.bind(1, userId);
        std::optional<SingleScore> out;
        if (st.step()) out = SingleScore{st.integer(0), st.integer(1)};
        return check(st, out);
    }

    // Overwrites whatever is there, even a higher score: comparing with singleScore() first is the
    // caller's part.
    bool saveSingleScore(Id userId, const SingleScore& s) override {
        return done(c_.prepare(
                          "INSERT INTO single_scores (user_id, best, updated_at) VALUES (?, ?, ?) "
                          "ON CONFLICT (user_id) DO UPDATE SET best = excluded.best, updated_at = excluded.updated_at")
                        .bind(1, userId)
                        .bind(2, s.best)
                        .bind(3, s.updatedAt)
                        .exec());
    }

    // Removes at most `limit` sessions, those unused longest first, which bounds the time the
    // writer is busy. The subquery carries the limit because DELETE accepts one of its own only in
    // specially built SQLite libraries.
    bool pruneSessions(Time usedBefore, int limit, int& removed) override {
        return removing(
            c_.prepare("DELETE FROM sessions WHERE key_hash IN (SELECT key_hash FROM sessions WHERE last_used < ? "
                       "ORDER BY last_used LIMIT ?)")
                .bind(1, usedBefore)
                .bind(2, limit)
                .exec(),
            removed);
    }

    // Works like pruneSessions, matching on the pair of columns because a turn_uid is looked up
    // together with its user.
    bool pruneSubmissions(Time before, int limit, int& removed) override {
        return removing(c_.prepare(
                              "DELETE FROM submissions WHERE (user_id, turn_uid) IN (SELECT user_id, turn_uid FROM "
                              "submissions WHERE created_at < ? ORDER BY created_at LIMIT ?)")
                            .bind(1, before)
                            .bind(2, limit)
                            .exec(),
                        removed);
    }

    bool pruneRateBuckets(Time before, int limit, int& removed) override {
        return removing(
            c_.prepare("DELETE FROM rate_buckets WHERE key IN (SELECT key FROM rate_buckets WHERE updated_at < ? "
                       "ORDER BY updated_at LIMIT ?)")
                .bind(1, before)
                .bind(2, limit)
                .exec(),
            removed);
    }

    bool prunePokes(Time before, int limit, int& removed) override {
        return removing(
            c_.prepare("DELETE FROM pokes WHERE (from_id, to_id) IN (SELECT from_id, to_id FROM pokes WHERE at < ? "
                       "ORDER BY at LIMIT ?)")
                .bind(1, before)
                .bind(2, limit)
                .exec(),
            removed);
    }

    // Looks at up to `limit` closed games without a winner and deletes those that are no longer
    // the latest of their series. One that still is the latest stays, and the cursor moves past
    // it, so the next call does not spend its limit on the same rows. Checking the challenger's
    // side is enough, since setLatestGame stores the same game for both.
    bool pruneReplacedGames(Time before, SweepCursor& from, int limit, int& removed) override {
        removed = 0;
        // The closed unfinished games from the cursor on, through the index of exactly those.
        auto st = c_.prepare(
            "SELECT c.id, c.modified_at, NOT EXISTS (SELECT 1 FROM series s WHERE s.user_id = c.challenger_id "
            "AND s.opponent_id = c.opponent_id AND s.latest_id = c.id) FROM challenges c "
            "WHERE c.won_by IS NULL AND c.status = '0' AND c.modified_at < ?1 "
            "AND (c.modified_at > ?2 OR (c.modified_at = ?2 AND c.id > ?3)) ORDER BY c.modified_at, c.id LIMIT ?4");
        // The cursor is the pair (modified_at, id), and the scan starts strictly after it. From
        // (100, 7) the row (100, 8) comes next and (100, 7) is not repeated; the time alone would
        // skip or repeat games changed in the same second.
        st.bind(1, before).bind(2, from.at).bind(3, from.id).bind(4, limit);
        std::vector<Id> gone;
        // The ids are gathered first and deleted afterwards, so the table does not change under
        // the running query.
        if (!sweep(st, from, limit, gone)) return false;
        for (Id id : gone)
            if (!done(c_.prepare("DELETE FROM challenges WHERE id = ?").bind(1, id).exec())) return false;
        removed = static_cast<int>(gone.size());
        return true;
    }

    // Walks the inactive players who are not bots, but marks for removal only those with no
    // Facebook id, no series and no single score. The others are passed over by the cursor, as in
    // pruneReplacedGames. `removed` counts players, not the rows deleted along with them.
    bool pruneGuests(Time before, SweepCursor& from, int limit, int& removed) override {
        removed = 0;
        auto st = c_.prepare(
            "SELECT u.id, u.last_active, u.facebook_id IS NULL AND NOT EXISTS (SELECT 1 FROM series s WHERE s.user_id "
            "= u.id) "
            "AND NOT EXISTS (SELECT 1 FROM single_scores t WHERE t.user_id = u.id) FROM users u "
            "WHERE u.bot = 0 AND u.last_active < ?1 AND (u.last_active > ?2 OR (u.last_active = ?2 AND u.id > ?3)) "
            "ORDER BY u.last_active, u.id LIMIT ?4");
        st.bind(1, before).bind(2, from.at).bind(3, from.id).bind(4, limit);
        std::vector<Id> gone;
        if (!sweep(st, from, limit, gone)) return false;
        for (Id id : gone) {
            // The user row goes last, so that sessions, messages and submissions are not left
            // pointing at a missing user, even for a moment.
            for (const char* sql :
                 {"DELETE FROM sessions WHERE user_id = ?", "DELETE FROM push_messages WHERE user_id = ?",
                  "DELETE FROM submissions WHERE user_id = ?", "DELETE FROM users WHERE id = ?"})
                if (!done(c_.prepare(sql).bind(1, id).exec())) return false;
        }
        removed = static_cast<int>(gone.size());
        return true;
    }

private:
    // failed_ is set here and never cleared, so a callback that ignores a false result cannot have
    // the rest of its work committed.
    bool done(bool ok) {
        if (!ok) failed_ = true;
        return ok;
    }
    // A clean-up step's rows (id, cursor time, whether to remove it): the cursor moves past
    // each and back to the start once fewer than `limit` came; the ids to remove go to `gone`.
    bool sweep(sql::Statement& st, SweepCursor& from, int limit, std::vector<Id>& gone) {
        int seen = 0;
        while (st.step()) {
            ++seen;
            // Follows each row, whether it is removed or kept; otherwise a run of `limit` kept
            // rows would stop the sweep for good.
            from = SweepCursor{st.integer(1), st.integer(0)};
            if (st.integer(2)) gone.push_back(st.integer(0));
        }
        if (st.failed()) return done(false);
        // With limit = 100, a full 100 rows mean there may be more, and the next call goes on from
        // the last one. 40 rows mean the end was reached, and the next call starts over, finding
        // rows that have become due since.
        if (seen < limit) from = SweepCursor{};
        return true;
    }
    // Relies on being called right after the DELETE has run, as changes() speaks of the latest
    // statement that altered rows. `removed` is 0 on failure.
    bool removing(bool ok, int& removed) {
        removed = ok ? c_.changes() : 0;
        return done(ok);
    }
    // Passes the value through unchanged. On failure that is an empty or 0 result, which looks the
    // same as nothing found; failed_ holds the difference.
    template <typename T>
    T check(const sql::Statement& st, T value) {
        if (st.failed()) failed_ = true;
        return value;
    }

    sql::Connection& c_;
    bool failed_ = false;
};

}  // namespace

// Runs fn on the writer thread while the caller waits, which is why the references captured here
// stay valid. fn must not call write(), transact() or healthy() on this store, as each of them
// would wait for the thread it is running on.
bool SqliteStore::transact(const std::function<bool(Tx&)>& fn) {
    bool failed = false;
    bool committed = write([&](sql::Connection& c) {
        SqliteTx tx(c);
        bool keep = fn(tx);
        failed = tx.failed();
        // A failed statement overrules a true from fn, so half-done work is rolled back to the
        // savepoint.
        return keep && !failed;
    });
    // If fn returns false and no statement failed, its changes are rolled back as it asked and the
    // result is still true: the transaction went as intended. False means that a statement or the
    // group failed, or that the store is stopping.
    return committed && !failed;
}

//------------------------------------------------------------------------------------------
// Reads

bool SqliteStore::healthy() {
    struct stat now {};
    // An open file stays usable after it has been deleted or replaced, so queries would go on
    // succeeding on data that nobody can find again. Only the path shows the difference.
    if (::stat(opt_.path.c_str(), &now) != 0 || now.st_dev != fileDevice_ || now.st_ino != fileInode_) {
        log::error("db_file_gone", {{"path", opt_.path}, {"note", "the open database is no longer the file at its path"}});
        return false;
    }
    {
        // The inner block gives the connection back to the pool before the write below waits for
        // its commit. A missing version row or one of 0 counts as unhealthy, as open() always
        // leaves a recorded version behind.
        Reader r(*this);
        if (!r) return false;
        auto st = r->prepare("SELECT version FROM schema_version");
        if (!st.step() || st.integer(0) <= 0) return false;
    }
    // And a write, committed as every write is: a database that still reads but no longer
    // writes (a full disk, a file made read-only, a lock held by another process) is not
    // healthy either.
    bool wrote = false;
    // Also shows that the writer thread still answers, since this waits for it. The upsert keeps
    // the table at a single row however often the check runs.
    bool committed = write([&wrote](sql::Connection& c) {
        wrote = c.prepare(
                     "INSERT INTO health_checks (id, checks) VALUES (1, 1) "
                     "ON CONFLICT (id) DO UPDATE SET checks = checks + 1")
                    .exec();
        if (!wrote) log::error("db_health_write_failed", {{"error", c.lastError()}});
        return wrote;
    });
    // Both are needed: a failed insert is rolled back alone, and its group can still commit.
    return committed && wrote;
}

// Tells an unknown key (No) from a read that failed (Failed), so that trouble with the database
// need not look like an invalid session. `out` is filled only for Yes. The join makes a session
// without its user count as unknown.
Store::Found SqliteStore::session(std::string_view keyHash, Session& out) {
    Reader r(*this);
    if (!r) return Found::Failed;
    auto st = r->prepare(
        "SELECT s.user_id, s.last_used, u.games_version, s.created_at FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.key_hash = ?");
    st.bind(1, keyHash);
    if (!st.step()) return st.failed() ? Found::Failed : Found::No;
    out.userId = st.integer(0);
    out.lastUsed = st.integer(1);
    out.gamesVersion = st.integer(2);
    out.createdAt = st.integer(3);
    return Found::Yes;
}

void SqliteStore::touchSession(std::string_view keyHash, Id userId, Time at, std::function<void(bool)> done) {
    writeLater(
        [key = std::string(keyHash), userId, at](sql::Connection& c) {
            // Times only move forward: with 500 stored, a touch at 480 that was queued late
            // changes nothing and still succeeds. The key is a copy, because the caller's view may
            // be gone by the time the writer runs this.
            return c.prepare("UPDATE sessions SET last_used = ? WHERE key_hash = ? AND last_used < ?")
                       .bind(1, at)
                       .bind(2, key)
                       .bind(3, at)
                       .exec() &&
                   c.prepare("UPDATE users SET last_active = ? WHERE id = ? AND last_active < ?")
                       .bind(1, at)
                       .bind(2, userId)
                       .bind(3, at)
                       .exec();
        },
        std::move(done));
}

std::optional<User> SqliteStore::user(Id id) {
    Reader r(*this);
    if (!r) return std::nullopt;
    // Needed for the call but not read: the Reader's destructor sees the same failure in the
    // connection's count and marks the thread.
    bool failed = false;
    return loadUser(*r, id, failed);
}

std::optional<User> SqliteStore::userByFacebookId(std::string_view facebookId) {
    Reader r(*this);
    if (!r) return std::nullopt;
    auto st = r->prepare("SELECT " QV_USER_COLS " FROM users u WHERE u.facebook_id = ?");
    st.bind(1, facebookId);
    if (st.step()) return readUser(st, 0);
    return std::nullopt;
}

// Returns the users in the order their ids were given, leaving out ids that nobody has, so the
// result may be shorter than the list and positions do not match.
std::vector<User> SqliteStore::usersByFacebookIds(const std::vector<std::string>& ids) {
    std::vector<User> out;
    Reader r(*this);
    if (!r) return out;
    std::unordered_set<std::string> seen;
    for (const auto& id : ids) {
        // Skips empty ids and repeats, so a friend listed twice is returned once.
        if (id.empty() || !seen.insert(id).second) continue;
        // Preparing inside the loop is cheap: the connection hands back the same compiled
        // statement, which the previous round reset when its handle went.
        auto st = r->prepare("SELECT " QV_USER_COLS " FROM users u WHERE u.facebook_id = ?");
        st.bind(1, id);
        if (st.step()) out.push_back(readUser(st, 0));
    }
    return out;
}

// `since` is inclusive, and the lower id comes first among players last active at the same time,
// so the list has one fixed order.
std::vector<User> SqliteStore::recentPlayers(Time since, int limit) {
    std::vector<User> out;
    Reader r(*this);
    if (!r) return out;
    auto st = r->prepare("SELECT " QV_USER_COLS
                         " FROM users u WHERE u.bot = 0 AND u.last_active >= ? "
                         "ORDER BY u.last_active DESC, u.id LIMIT ?");
    st.bind(1, since).bind(2, limit);
    while (st.step()) out.push_back(readUser(st, 0));
    return out;
}

std::vector<User> SqliteStore::bots() {
    std::vector<User> out;
    Reader r(*this);
    if (!r) return out;
    auto st = r->prepare("SELECT " QV_USER_COLS " FROM users u WHERE u.bot = 1 ORDER BY u.id");
    while (st.step()) out.push_back(readUser(st, 0));
    return out;
}

std::optional<Challenge> SqliteStore::challenge(Id id) {
    Reader r(*this);
    if (!r) return std::nullopt;
    bool failed = false;
    return loadChallenge(*r, id, failed);
}

// One row for each opponent, the latest game with them, most recently changed first. The
// opponent's wins come from the series row of the other direction, or 0 without one. The challenge
// in each row is only partly filled, without scores, category or configuration, so it must not be
// passed to updateChallenge; load the game by its id for that.
std::vector<GameRow> SqliteStore::games(Id userId, std::string_view hidden, int limit) {
    std::vector<GameRow> out;
    Reader r(*this);
    if (!r) return out;
    auto st = r->prepare(QV_GAME_ROWS_FROM
                         " WHERE s.user_id = ? AND c.status <> ?"
                         " ORDER BY c.modified_at DESC, c.id DESC LIMIT ?");
    st.bind(1, userId).bind(2, hidden).bind(3, limit);
    while (st.step()) out.push_back(rowio::readGameRow(st));
    return out;
}

// Unfinished games in which it is the player's turn, longest unchanged first and with `changedBy`
// included. A game is left out when its own status or that of either player equals `out`. The
// numbered placeholder lets that one value be bound once and compared three times.
std::vector<Challenge> SqliteStore::awaitingMove(Id userId, Time changedBy, std::string_view out, int limit) {
    std::vector<Challenge> found;
    Reader r(*this);
    if (!r) return found;
    auto st = r->prepare("SELECT " QV_CHALLENGE_COLS
                         " FROM challenges c WHERE c.turn_id = ?1 AND c.won_by IS NULL AND c.status <> ?2"
                         " AND c.challenger_status <> ?2 AND c.opponent_status <> ?2 AND c.modified_at <= ?3"
                         " ORDER BY c.modified_at, c.id LIMIT ?4");
    st.bind(1, userId).bind(2, out).bind(3, changedBy).bind(4, limit);
    while (st.step()) found.push_back(readChallenge(st, 0));
    return found;
}

// Goes through the series, so just the latest game with each opponent can appear, unlike
// awaitingMove, which searches all games. Of these it keeps the ones that have a winner value and
// whose turn_id is the player's.
std::vector<Challenge> SqliteStore::finishedByLast(Id userId, Time changedBy, std::string_view out, int limit) {
    std::vector<Challenge> found;
    Reader r(*this);
    if (!r) return found;
    auto st = r->prepare("SELECT " QV_CHALLENGE_COLS
                         " FROM series s JOIN challenges c ON c.id = s.latest_id"
                         " WHERE s.user_id = ?1 AND c.turn_id = s.user_id AND c.won_by IS NOT NULL"
                         " AND c.status <> ?2 AND c.challenger_status <> ?2 AND c.opponent_status <> ?2"
                         " AND c.modified_at <= ?3 ORDER BY c.modified_at, c.id LIMIT ?4");
    st.bind(1, userId).bind(2, out).bind(3, changedBy).bind(4, limit);
    while (st.step()) found.push_back(readChallenge(st, 0));
    return found;
}

// The opponents whose latest game with the player has no winner yet, leaving out games by the same
// three status tests as awaitingMove.
std::vector<Id> SqliteStore::unfinishedOpponents(Id userId, std::string_view out) {
    std::vector<Id> found;
    Reader r(*this);
    if (!r) return found;
    auto st = r->prepare(
        "SELECT s.opponent_id FROM series s JOIN challenges c ON c.id = s.latest_id"
        " WHERE s.user_id = ?1 AND c.won_by IS NULL AND c.status <> ?2 AND c.challenger_status <> ?2"
        " AND c.opponent_status <> ?2 ORDER BY s.opponent_id");
    st.bind(1, userId).bind(2, out);
    while (st.step()) found.push_back(st.integer(0));
    return found;
}

//------------------------------------------------------------------------------------------
// Rankings

std::vector<RankRow> SqliteStore::singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) {
    std::vector<RankRow> out;
    Reader r(*this);
    if (!r) return out;
    // With a list of players each score is read by itself and the ranking is made in memory, so
    // ranks count within that list. Without one the database ranks everybody, and the player's own
    // row is added if the top rows do not hold it.
    if (!among.empty()) {
        std::vector<std::pair<Time, RankRow>> rows;
        for (Id id : among) {
            auto st = r->prepare(
                "SELECT s.user_id, u.name, s.best, s.updated_at FROM single_scores s JOIN users u ON u.id = s.user_id "
                "WHERE s.user_id = ? AND s.updated_at >= ?");
            st.bind(1, id).bind(2, since);
            if (st.step()) rows.push_back({st.integer(3), RankRow{st.integer(0), st.text(1), st.integer(2), 0}});
        }
        // rankAmong sorts by value alone and keeps the given order among equals, so ties are
        // settled here, in the same way as in the query below. Two players with 50 points, set at
        // times 100 and 200, come out with the earlier one first.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second.userId < b.second.userId;
        });
        std::vector<RankRow> plain;
        for (auto& [t, row] : rows) plain.push_back(row);
        return rankAmong(std::move(plain), limit, self);
    }
    bool selfListed = false;
    {
        auto st = r->prepare(
            "SELECT s.user_id, u.name, s.best FROM single_scores s JOIN users u ON u.id = s.user_id "
            "WHERE s.updated_at >= ? ORDER BY s.best DESC, s.updated_at, s.user_id LIMIT ?");
        st.bind(1, since).bind(2, limit);
        while (st.step()) {
            // The size is read before the row is added, so ranks run 1, 2, 3 in the order of the
            // query.
            RankRow row{st.integer(0), st.text(1), st.integer(2), static_cast<int>(out.size() + 1)};
            selfListed = selfListed || row.userId == self;
            out.push_back(std::move(row));
        }
    }
    // A `self` of 0 asks for no extra row.
    if (selfListed || self == 0) return out;
    auto st = r->prepare(
        "SELECT s.best, s.updated_at, u.name FROM single_scores s JOIN users u ON u.id = s.user_id "
        "WHERE s.user_id = ? AND s.updated_at >= ?");
    st.bind(1, self).bind(2, since);
    // No score in this period means no row for the player, not a row with 0.
    if (!st.step()) return out;
    std::int64_t best = st.integer(0);
    Time at = st.integer(1);
    std::string name = st.text(2);
    // Counts the players ahead of `self`; 14 ahead gives rank 15. The condition spells out the
    // ORDER BY of the query above (higher score, then earlier time, then lower id), so the two
    // must change together or the rank will not fit the list.
    auto ahead = r->prepare(
        "SELECT COUNT(*) FROM single_scores WHERE updated_at >= ? AND "
        "(best > ? OR (best = ? AND (updated_at < ? OR (updated_at = ? AND user_id < ?))))");
    ahead.bind(1, since).bind(2, best).bind(3, best).bind(4, at).bind(5, at).bind(6, self);
    if (ahead.step()) out.push_back(RankRow{self, name, best, static_cast<int>(ahead.integer(0) + 1)});
    return out;
}

std::vector<RankRow> SqliteStore::multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) {
    std::vector<RankRow> out;
    Reader r(*this);
    if (!r) return out;
    // All time from the totals, a period from the totals since its first day: either way one
    // index, in the order of the ranking.
    std::int64_t day = since / 86400;
    // `since` = 0 asks for all time; any other value is cut to its day, the key under which addWin
    // stores totals. 1728000000 gives day 20000, and the wins_since row for that day already holds
    // the sum from then on, so there is nothing to add up.
    if (!among.empty()) {
        std::vector<RankRow> rows;
        for (Id id : among) {
            auto st = since == 0 ? r->prepare("SELECT u.id, u.name, u.total_wins FROM users u WHERE u.id = ?1")
                                 : r->prepare(
                                       "SELECT u.id, u.name, w.wins FROM wins_since w JOIN users u ON u.id = w.user_id "
                                       "WHERE w.user_id = ?1 AND w.since_day = ?2");
            st.bind(1, id);
            // The all-time query has one placeholder; binding a second would be an error and would
            // mark the statement failed.
            if (since != 0) st.bind(2, day);
            if (st.step() && st.integer(2) > 0) rows.push_back(RankRow{st.integer(0), st.text(1), st.integer(2), 0});
        }
        // Puts the lower id first among equal totals, since rankAmong keeps this order for ties.
        std::sort(rows.begin(), rows.end(), [](const RankRow& a, const RankRow& b) { return a.userId < b.userId; });
        return rankAmong(std::move(rows), limit, self);
    }
    // The top rows and the caller's own row when it is not among them (WinCounts.h).
    static const std::string allTime = wins::rankingSql('?', true), period = wins::rankingSql('?', false);
    // The two texts are static because the statement cache goes by address: a string built anew on
    // each call would miss the cache and leave an entry behind with a dangling key.
    auto st = r->prepare((since == 0 ? allTime : period).c_str());
    st.bind(1, limit).bind(2, day).bind(3, self).bind(4, wins::block(self)).bind(5, wins::blockStart(self));
    while (st.step()) {
        // A row without a rank of its own reads as 0, also when the column is NULL, and takes its
        // place in the list: the third row gets 3. A rank given by the query is kept, as the
        // player's own row may stand far below the rows before it.
        auto rank = st.integer(3);
        out.push_back(RankRow{st.integer(0), st.text(1), st.integer(2),
                              static_cast<int>(rank ? rank : static_cast<std::int64_t>(out.size() + 1))});
    }
    return out;
}

//------------------------------------------------------------------------------------------

std::unique_ptr<Store> openSqliteStore(const StoreOptions& options, std::string& error) {
    // Memory statistics take a global lock on every allocation; nothing reads them. Only
    // possible before the library initialises; later calls fail harmlessly.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    // If open() fails, the half-opened store is destroyed on return; its writer thread has not
    // started by then, so there is nothing to wait for.
    auto s = std::make_unique<SqliteStore>(options);
    if (!s->open(error)) {
        // A damaged file may fail before the check does, at the first statement to read it.
        if (error.find("is damaged") == std::string::npos &&
            (error.find("malformed") != std::string::npos || error.find("not a database") != std::string::npos))
            error = "the database " + options.path + " is damaged (" + error + "); restore a backup (docs/server.md, Storage)";
        return nullptr;
    }
    return s;
}

}  // namespace qvs
