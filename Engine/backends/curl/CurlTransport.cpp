#include "backends/curl/CurlTransport.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "backends/curl/CurlLibrary.h"

namespace kite {

namespace {

struct LoadGate {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

LoadGate& loadGate() {
    static LoadGate gate;
    return gate;
}

// Larger answers are cut off as failures instead of exhausting memory.
constexpr std::size_t kMaxBodyBytes = 64u * 1024 * 1024;

// One transfer. Made on the main thread, owned by the worker while it runs, handed back
// with its result.
struct Job {
    Job* next = nullptr;  // link in the hand-over lists
    HttpTransfer transfer;
    HttpResult result;
    bool tooLarge = false;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
};

// A list of jobs that any thread may push to and one thread takes over whole. Push is a
// compare-and-swap loop against the taker's single exchange, so neither side ever waits
// for the other to be scheduled. There is no single-element pop, hence no ABA.
class JobList {
public:
    // true when the list was empty before: the first push since the last take.
    bool push(Job* job) {
        Job* head = head_.load(std::memory_order_relaxed);
        do {
            job->next = head;
        } while (!head_.compare_exchange_weak(head, job, std::memory_order_release, std::memory_order_relaxed));
        return head == nullptr;
    }
    // Everything pushed so far, oldest first.
    Job* takeAll() {
        Job* newestFirst = head_.exchange(nullptr, std::memory_order_acquire);
        Job* oldestFirst = nullptr;
        while (newestFirst) {
            Job* next = newestFirst->next;
            newestFirst->next = oldestFirst;
            oldestFirst = newestFirst;
            newestFirst = next;
        }
        return oldestFirst;
    }
    void deleteAll() {
        for (Job* j = takeAll(); j;) {
            Job* next = j->next;
            delete j;
            j = next;
        }
    }

private:
    std::atomic<Job*> head_{nullptr};
};

std::size_t onBody(char* p, std::size_t size, std::size_t n, void* user) {
    auto* job = static_cast<Job*>(user);
    std::size_t bytes = size * n;
    std::vector<char>& body = job->result.body;
    if (body.size() + bytes > kMaxBodyBytes) {
        job->tooLarge = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    body.insert(body.end(), p, p + bytes);
    return bytes;
}

}  // namespace

struct CurlTransport::Impl {
    // Main thread to worker, and back. Job shells are made on the main thread and only ever
    // freed there; what the worker allocates into them (bodies, error texts) goes back to it
    // to be freed: the allocator locks an arena for a free from another thread's arena, and
    // a worker descheduled while holding that lock would stall the frame.
    JobList incoming, finished;  // transfers to run, results to deliver
    JobList spent, returned;     // delivered buffers for the worker to free, shells it emptied
    // Results in `finished` not collected yet, and callers of waitForResults: the worker
    // takes the mutex only while someone waits, so a frame never meets it.
    std::atomic<std::size_t> ready{0};
    std::atomic<int> waiters{0};
    std::mutex waitMutex;
    std::condition_variable answered;

    std::atomic<bool> stop{false};
    // The library is loaded by the worker as it starts (with libcurl's one-time set-up, the
    // TLS library's among it: milliseconds the game's start need not wait for), and the
    // multi handle made, freed after the worker is joined. The main thread touches either
    // only once multiReady says they are there.
    std::string libraryName;
    const CurlLibrary* api = nullptr;
    CURLM* multi = nullptr;
    std::atomic<bool> multiReady{false};
    // The library could not be loaded: every transfer fails at once, with this reason
    // (written before failing is set).
    std::atomic<bool> failing{false};
    std::string failedWhy;
    std::thread worker;

    // --- main thread only ---
    std::vector<Job*> shells;  // empty jobs ready for reuse

    // --- worker only ---
    std::unordered_set<Job*> active;

    Job* takeShell();
    void freeSpent();

    void startWorker();
    void stopWorker();
    void run();
    bool begin(Job& job);
    void finish(Job* job, CURLcode result);
    // Fails every transfer waiting to start (no library to run them); any thread.
    void failWaiting();
    void deliver(Job* job);
};

Job* CurlTransport::Impl::takeShell() {
    if (shells.empty())
        for (Job* j = returned.takeAll(); j; j = j->next) shells.push_back(j);
    if (shells.empty()) return new Job();
    Job* job = shells.back();
    shells.pop_back();
    job->next = nullptr;
    job->result = HttpResult{};
    job->tooLarge = false;
    job->errbuf[0] = '\0';
    return job;
}

void CurlTransport::Impl::freeSpent() {
    for (Job* job = spent.takeAll(); job;) {
        Job* next = job->next;
        std::vector<char>().swap(job->result.body);
        std::string().swap(job->result.error);
        returned.push(job);
        job = next;
    }
}

void CurlTransport::holdLibraryLoad(bool held) {
    LoadGate& gate = loadGate();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.held = held;
    }
    gate.released.notify_all();
}

void CurlTransport::Impl::startWorker() {
    if (worker.joinable()) return;
    stop = false;
    failing = false;
    worker = std::thread([this] {
        {
            LoadGate& gate = loadGate();
            std::unique_lock<std::mutex> lock(gate.mutex);
            gate.released.wait(lock, [this, &gate] { return !gate.held || stop; });
            if (stop) return;
        }
        std::string why;
        api = loadCurlLibrary(libraryName, why);
        multi = api ? api->multi_init() : nullptr;
        if (!multi) {
            failedWhy = "no HTTP library: " + (api ? std::string("no multi handle") : why);
            // Transfers pushed before this fail here; later ones in start().
            failing = true;
            failWaiting();
            return;
        }
        // Transfers pushed before this are taken by run()'s first pass; later ones wake it.
        multiReady = true;
        run();
    });
}

void CurlTransport::Impl::failWaiting() {
    for (Job* job = incoming.takeAll(); job;) {
        Job* next = job->next;
        job->result.id = job->transfer.id;
        job->result.status = -1;
        job->result.completed = false;
        job->result.error = failedWhy;
        deliver(job);
        job = next;
    }
}

void CurlTransport::Impl::stopWorker() {
    if (!worker.joinable()) return;
    {
        // Taking the gate's mutex orders this after a held worker's check of stop.
        std::lock_guard<std::mutex> lock(loadGate().mutex);
        stop = true;
    }
    loadGate().released.notify_all();
    // Not there yet: the worker sees stop before it ever waits.
    if (multiReady) api->multi_wakeup(multi);
    worker.join();
    multiReady = false;
    if (multi) api->multi_cleanup(multi);
    multi = nullptr;
}

bool CurlTransport::Impl::begin(Job& job) {
    job.easy = api->easy_init();
    if (!job.easy) return false;
    const HttpTransfer& t = job.transfer;
    CURL* e = job.easy;
    api->easy_setopt(e, CURLOPT_URL, t.url.c_str());
    api->easy_setopt(e, CURLOPT_PRIVATE, &job);
    api->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    api->easy_setopt(e, CURLOPT_WRITEDATA, &job);
    api->easy_setopt(e, CURLOPT_ERRORBUFFER, job.errbuf);
    api->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t.connectTimeoutMs);
    api->easy_setopt(e, CURLOPT_TIMEOUT_MS, t.totalTimeoutMs);
    api->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.caFile.empty()) api->easy_setopt(e, CURLOPT_CAINFO, t.caFile.c_str());
    api->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Picture services answer with a redirect to where the picture lives.
    api->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    api->easy_setopt(e, CURLOPT_USERAGENT, "kite-http/1");
    if (t.post) {
        api->easy_setopt(e, CURLOPT_POST, 1L);
        api->easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
        api->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    }
    for (const auto& h : t.headers) {
        curl_slist* l = api->slist_append(job.headerList, h.c_str());
        if (l) job.headerList = l;
    }
    if (job.headerList) api->easy_setopt(e, CURLOPT_HTTPHEADER, job.headerList);
    return api->multi_add_handle(multi, e) == CURLM_OK;
}

void CurlTransport::Impl::finish(Job* job, CURLcode code) {
    HttpResult& r = job->result;
    r.id = job->transfer.id;
    if (job->easy) {
        long status = 0;
        api->easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = status > 0 ? status : -1;
        api->multi_remove_handle(multi, job->easy);
        api->easy_cleanup(job->easy);
        job->easy = nullptr;
    }
    api->slist_free_all(job->headerList);
    job->headerList = nullptr;
    r.completed = code == CURLE_OK;
    if (!r.completed) {
        if (job->tooLarge) r.error = "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        else if (job->errbuf[0]) r.error = job->errbuf;
        else r.error = api->easy_strerror(code);
    }
    deliver(job);
}

void CurlTransport::Impl::deliver(Job* job) {
    finished.push(job);
    ready.fetch_add(1);
    if (waiters.load() > 0) {
        // Taking the mutex orders this wake-up after the waiter's check of `ready`.
        { std::lock_guard<std::mutex> lock(waitMutex); }
        answered.notify_all();
    }
}

void CurlTransport::Impl::run() {
    // Writes to a socket the peer closed must not kill the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_setname_np(pthread_self(), "kite-http");

    while (!stop) {
        freeSpent();
        for (Job* job = incoming.takeAll(); job;) {
            Job* next = job->next;
            if (begin(*job)) {
                active.insert(job);
            } else {
                std::strcpy(job->errbuf, "could not start the transfer");
                finish(job, CURLE_FAILED_INIT);
            }
            job = next;
        }
        int running = 0;
        api->multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = api->multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* priv = nullptr;
            api->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            auto* job = reinterpret_cast<Job*>(priv);
            if (!job || active.erase(job) == 0) continue;
            finish(job, msg->data.result);
        }
        api->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Abandoned: the transfers stop here and nobody hears of them.
    for (Job* job : active) {
        api->multi_remove_handle(multi, job->easy);
        api->easy_cleanup(job->easy);
        api->slist_free_all(job->headerList);
        delete job;
    }
    active.clear();
}

// --- CurlTransport -----------------------------------------------------------------

CurlTransport::CurlTransport() : CurlTransport(kCurlLibraryName) {}

CurlTransport::CurlTransport(std::string library) : impl_(std::make_unique<Impl>()) {
    impl_->libraryName = std::move(library);
}

CurlTransport::~CurlTransport() { abandon(); }

void CurlTransport::start(HttpTransfer transfer) {
    Impl& im = *impl_;
    im.startWorker();
    Job* job = im.takeShell();
    job->transfer = std::move(transfer);
    // Only the first transfer since the worker last looked needs to wake it: handlers that
    // send from inside a delivery pass cost one system call per pass, not one each.
    if (im.incoming.push(job) && im.multiReady) im.api->multi_wakeup(im.multi);
    // Pushed after the worker found no library and failed what was waiting.
    if (im.failing) im.failWaiting();
}

void CurlTransport::collect(std::vector<HttpResult>& out) {
    Impl& im = *impl_;
    std::size_t taken = 0;
    for (Job* job = im.finished.takeAll(); job; ++taken) {
        Job* next = job->next;
        out.push_back(std::move(job->result));
        job->transfer = HttpTransfer{};  // made here, so freed here; a big POST body does not linger
        im.shells.push_back(job);
        job = next;
    }
    if (taken) im.ready.fetch_sub(taken);
}

void CurlTransport::recycle(HttpResult&& delivered) {
    Impl& im = *impl_;
    if (!im.worker.joinable()) return;  // nobody to hand them to: they are freed here
    Job* job = im.takeShell();
    job->result.body = std::move(delivered.body);
    job->result.error = std::move(delivered.error);
    // No wake-up: the worker frees them at its next turn, at most a poll interval away.
    im.spent.push(job);
}

void CurlTransport::abandon() {
    Impl& im = *impl_;
    im.stopWorker();
    // The worker is gone: what it allocated can be freed from here without contention.
    for (JobList* list : {&im.incoming, &im.finished, &im.spent, &im.returned}) list->deleteAll();
    for (Job* j : im.shells) delete j;
    im.shells.clear();
    im.ready = 0;
}

bool CurlTransport::waitForResults(std::size_t n, int maxMs) {
    Impl& im = *impl_;
    im.waiters.fetch_add(1);
    bool ok;
    {
        std::unique_lock<std::mutex> lock(im.waitMutex);
        ok = im.answered.wait_for(lock, std::chrono::milliseconds(std::max(0, maxMs)),
                                  [&] { return im.ready.load() >= n; });
    }
    im.waiters.fetch_sub(1);
    return ok;
}

}  // namespace kite
