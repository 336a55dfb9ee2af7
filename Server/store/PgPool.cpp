#include "Server/store/PgPool.h"

#include <algorithm>
#include <chrono>

#include "Server/Log.h"

namespace qvs::pg {

Pool::Pool(PoolOptions o) : opt_(std::move(o)) { opt_.size = std::max(1, opt_.size); }

Pool::~Pool() = default;

std::int64_t Pool::now() const {
    if (opt_.nowMs) return opt_.nowMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Pool::Lease::~Lease() {
    if (c_ && pool_) pool_->release(std::move(c_));
}

Pool::Lease Pool::acquire(std::string* why) {
    std::unique_lock<std::mutex> lock(m_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.acquireWaitMs);
    bool waited = false;
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(c));
        }
        if (open_ < opt_.size) {
            // While the database is away only one caller at a time tries to reach it, and
            // not before the back-off has passed; the others fail at once.
            if (backoffMs_ > 0 && (connecting_ || now() < nextConnectAt_)) {
                if (why) *why = "database unavailable: " + lastConnectError_;
                return Lease();
            }
            ++open_;
            ++making_;
            connecting_ = true;
            lock.unlock();
            auto c = std::make_unique<Connection>();
            std::string error;
            bool ok = c->connect(opt_.connect, error);
            lock.lock();
            --making_;
            connecting_ = false;
            if (ok) {
                ++connects_;
                if (backoffMs_ > 0 || unreplaced_ > 0) ++reconnects_;
                if (unreplaced_ > 0) --unreplaced_;
                if (backoffMs_ > 0) log::info("db_reconnected", {{"after_ms", backoffMs_}});
                backoffMs_ = 0;
                return Lease(this, std::move(c));
            }
            --open_;
            ++connectFailures_;
            if (backoffMs_ == 0) log::error("db_connect_failed", {{"error", error}});
            backoffMs_ = backoffMs_ == 0 ? opt_.backoffMinMs : std::min(backoffMs_ * 2, opt_.backoffMaxMs);
            nextConnectAt_ = now() + backoffMs_;
            lastConnectError_ = error;
            cv_.notify_all();
            if (why) *why = "database unavailable: " + error;
            return Lease();
        }
        if (!waited) {
            waited = true;
            ++waits_;
        }
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= opt_.size) {
            ++waitTimeouts_;
            if (why) *why = "every database connection is busy";
            return Lease();
        }
    }
}

void Pool::release(std::unique_ptr<Connection> c) {
    roundTrips_ += c->takeRoundTrips();
    Error e = c->lastError();
    bool dead = !c->usable() || e == Error::Connection || e == Error::ReadOnly || c->inTransaction();
    std::vector<std::unique_ptr<Connection>> retired;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (dead) {
            // The others were made to the same server: after a restart or a failover they
            // are dead too, and each would fail one more request before being found out.
            ++dropped_;
            --open_;
            open_ -= static_cast<int>(idle_.size());
            dropped_ += idle_.size();
            unreplaced_ = std::min(opt_.size, unreplaced_ + 1 + static_cast<int>(idle_.size()));
            retired = std::move(idle_);
            idle_.clear();
        } else {
            c->clearError();
            idle_.push_back(std::move(c));
        }
    }
    cv_.notify_all();
    // Closed outside the lock: closing may wait on the socket.
    retired.clear();
    if (dead) c.reset();
}

Outcome Pool::transact(const std::function<bool(Connection&)>& work, Isolation isolation) {
    const char* begin = isolation == Isolation::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN";
    for (int attempt = 1;; ++attempt) {
        std::string why;
        Lease c = acquire(&why);
        if (!c) {
            // Logged once when the connection failed; not again for every request meanwhile.
            log::debug("db_unavailable", {{"reason", why}});
            return Outcome::Failed;
        }
        c->clearError();
        if (!c->run(begin)) {
            // Nothing was sent but BEGIN: a connection that died while idle is replaced once.
            if (c->lastError() == Error::Connection && attempt < opt_.serializationAttempts) continue;
            log::warn("db_transaction_failed", {{"error", c->lastMessage()}, {"attempts", attempt}});
            return Outcome::Failed;
        }
        bool wanted = work(*c);
        Error e = c->lastError();
        if (wanted && e == Error::None && c->run("COMMIT")) return Outcome::Committed;
        if (e == Error::None) e = c->lastError();
        // A COMMIT that failed has ended the transaction already; ROLLBACK is then a no-op.
        c->run("ROLLBACK");
        if (e == Error::None) return Outcome::Declined;
        // A unique key that refused the insert of a row the work found missing is a lost
        // race too: the next run finds the winner's row.
        if ((e == Error::Serialization || e == Error::Unique) && attempt < opt_.serializationAttempts) {
            ++retries_;
            continue;
        }
        log::warn("db_transaction_failed", {{"error", c->lastMessage()}, {"attempts", attempt}});
        return Outcome::Failed;
    }
}

bool Pool::read(const std::function<bool(Connection&)>& work) {
    std::string why;
    Lease c = acquire(&why);
    if (!c) {
        log::debug("db_unavailable", {{"reason", why}});
        return false;
    }
    c->clearError();
    return work(*c) && c->lastError() == Error::None;
}

PoolStats Pool::stats() const {
    PoolStats s;
    s.connects = connects_;
    s.connectFailures = connectFailures_;
    s.reconnects = reconnects_;
    s.dropped = dropped_;
    s.waits = waits_;
    s.waitTimeouts = waitTimeouts_;
    s.retries = retries_;
    s.roundTrips = roundTrips_;
    s.size = opt_.size;
    std::lock_guard<std::mutex> lock(m_);
    s.open = open_;
    s.idle = static_cast<int>(idle_.size());
    s.inUse = open_ - s.idle - making_;
    return s;
}

}  // namespace qvs::pg
