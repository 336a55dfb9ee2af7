#include "services/HttpClient.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "core/Director.h"

namespace kite {

HttpRequest* HttpRequest::create() {
    auto* r = new HttpRequest();
    r->autorelease();
    return r;
}

namespace {

// Larger answers are cut off as failures instead of exhausting memory.
constexpr std::size_t kMaxBodyBytes = 64u * 1024 * 1024;

// One transfer. Created on the main thread, owned by the worker while it runs, handed back
// with its results. It holds no engine objects: those stay on the main thread.
struct Job {
    std::uint64_t id = 0;
    std::string url, body, caFile;
    bool post = false;
    std::vector<std::string> headers;
    long connectMs = 0, totalMs = 0;

    std::vector<char> data;
    bool ok = false, tooLarge = false;
    long code = -1;
    std::string error;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
};

std::size_t onBody(char* p, std::size_t size, std::size_t n, void* user) {
    auto* job = static_cast<Job*>(user);
    std::size_t bytes = size * n;
    if (job->data.size() + bytes > kMaxBodyBytes) {
        job->tooLarge = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    job->data.insert(job->data.end(), p, p + bytes);
    return bytes;
}

// "https://host:port/a/b?key=secret#x" -> "/a/b": the only part of an address we log.
std::string pathOf(const std::string& url) {
    std::string::size_type start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos) return "/";
    std::string::size_type end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string withoutQuery(const std::string& s) { return s.substr(0, s.find('?')); }

}  // namespace

struct HttpClient::Impl {
    // --- main thread only ---
    std::map<std::uint64_t, Ptr<HttpRequest>> pending;
    std::uint64_t nextId = 1;
    unsigned generation = 0;  // bumped by shutdown so a running dispatch stops delivering
    std::weak_ptr<int> hookToken;  // alive while the current director holds our frame task
    int connectTimeout = 10, totalTimeout = 30;
    std::string caFile;

    // --- shared ---
    std::mutex m;
    std::condition_variable answered;
    std::deque<std::unique_ptr<Job>> incoming, finished;
    std::atomic<bool> stop{false};
    CURLM* multi = nullptr;  // created before the worker starts, freed after it is joined
    std::thread worker;

    void start();
    void stopWorker();
    void run();
    bool begin(Job& job);
    void finish(std::unique_ptr<Job> job, CURLcode result);
};

void HttpClient::Impl::start() {
    if (worker.joinable()) return;
    multi = curl_multi_init();
    stop = false;
    worker = std::thread([this] { run(); });
}

void HttpClient::Impl::stopWorker() {
    if (!worker.joinable()) return;
    stop = true;
    curl_multi_wakeup(multi);
    worker.join();
    curl_multi_cleanup(multi);
    multi = nullptr;
}

bool HttpClient::Impl::begin(Job& job) {
    job.easy = curl_easy_init();
    if (!job.easy) return false;
    CURL* e = job.easy;
    curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job.errbuf);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, job.connectMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, job.totalMs);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, job.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Picture services answer with a redirect to where the picture lives.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "kite-http/1");
    if (job.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, job.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    }
    for (const auto& h : job.headers) {
        curl_slist* l = curl_slist_append(job.headerList, h.c_str());
        if (l) job.headerList = l;
    }
    if (job.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, job.headerList);
    return curl_multi_add_handle(multi, e) == CURLM_OK;
}

void HttpClient::Impl::finish(std::unique_ptr<Job> job, CURLcode result) {
    if (job->easy) {
        long code = 0;
        curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
        job->code = code > 0 ? code : -1;
        curl_multi_remove_handle(multi, job->easy);
        curl_easy_cleanup(job->easy);
        job->easy = nullptr;
    }
    curl_slist_free_all(job->headerList);
    job->headerList = nullptr;
    job->ok = result == CURLE_OK;
    if (!job->ok) {
        if (job->tooLarge) job->error = "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        else if (job->errbuf[0]) job->error = job->errbuf;
        else job->error = curl_easy_strerror(result);
    }
    {
        std::lock_guard<std::mutex> lock(m);
        finished.push_back(std::move(job));
    }
    answered.notify_all();
}

void HttpClient::Impl::run() {
    // Writes to a socket the peer closed must not kill the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_setname_np(pthread_self(), "kite-http");

    std::vector<std::unique_ptr<Job>> active;
    while (!stop) {
        std::deque<std::unique_ptr<Job>> fresh;
        {
            std::lock_guard<std::mutex> lock(m);
            fresh.swap(incoming);
        }
        for (auto& job : fresh) {
            if (begin(*job)) {
                active.push_back(std::move(job));
            } else {
                std::strcpy(job->errbuf, "could not start the transfer");
                finish(std::move(job), CURLE_FAILED_INIT);
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(active.begin(), active.end(), [&](auto& j) { return j->easy == msg->easy_handle; });
            if (it == active.end()) continue;
            std::unique_ptr<Job> job = std::move(*it);
            active.erase(it);
            finish(std::move(job), msg->data.result);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Abandoned: the transfers stop here and nobody hears of them.
    for (auto& job : active) {
        curl_multi_remove_handle(multi, job->easy);
        curl_easy_cleanup(job->easy);
        curl_slist_free_all(job->headerList);
    }
}

// --- HttpClient ------------------------------------------------------------------

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) { curl_global_init(CURL_GLOBAL_DEFAULT); }

HttpClient::~HttpClient() { shutdown(); }

namespace {
// Never destroyed: director shutdown tasks and exit handlers may reach it in any order.
HttpClient* g_client = nullptr;
}  // namespace

HttpClient* HttpClient::get() {
    if (!g_client) {
        g_client = new HttpClient();
        std::atexit([] { g_client->shutdown(); });
    }
    g_client->hook();
    return g_client;
}

void HttpClient::hook() {
    // The token lives inside the director's frame task, so it expires exactly when that
    // director drops its tasks (destroy), and the next call registers with the new one.
    Impl& im = *impl_;
    if (!im.hookToken.expired()) return;
    auto token = std::make_shared<int>(0);
    im.hookToken = token;
    Director* d = Director::get();
    d->addFrameStartTask("http", [this, token] { dispatchResponses(); });
    d->addShutdownTask("http", [this] { shutdown(); });
}

void HttpClient::send(HttpRequest* r) {
    if (!r) return;
    hook();
    Impl& im = *impl_;
    im.start();
    auto job = std::make_unique<Job>();
    job->id = im.nextId++;
    job->url = r->getUrl();
    job->post = r->getMethod() == HttpRequest::Method::Post;
    if (job->post) job->body = r->getBody();
    job->headers = r->getHeaders();
    job->connectMs = im.connectTimeout * 1000L;
    job->totalMs = im.totalTimeout * 1000L;
    job->caFile = im.caFile;
    im.pending.emplace(job->id, Ptr<HttpRequest>(r));
    bool wake;
    {
        std::lock_guard<std::mutex> lock(im.m);
        // A non-empty queue already has a wake-up on its way: handlers that send from
        // inside a delivery pass cost one system call per pass, not one each.
        wake = im.incoming.empty();
        im.incoming.push_back(std::move(job));
    }
    if (wake) curl_multi_wakeup(im.multi);
}

void HttpClient::setTimeoutForConnect(int seconds) { impl_->connectTimeout = std::max(1, seconds); }
void HttpClient::setTimeoutForRead(int seconds) { impl_->totalTimeout = std::max(1, seconds); }
int HttpClient::getTimeoutForConnect() const { return impl_->connectTimeout; }
int HttpClient::getTimeoutForRead() const { return impl_->totalTimeout; }
void HttpClient::setCaFile(const std::string& pemPath) { impl_->caFile = pemPath; }

std::size_t HttpClient::pendingCount() const { return impl_->pending.size(); }

bool HttpClient::waitForAnswers(std::size_t n, int maxMs) {
    Impl& im = *impl_;
    std::unique_lock<std::mutex> lock(im.m);
    return im.answered.wait_for(lock, std::chrono::milliseconds(std::max(0, maxMs)),
                                [&] { return im.finished.size() >= n; });
}

void HttpClient::dispatchResponses() {
    Impl& im = *impl_;
    std::deque<std::unique_ptr<Job>> batch;
    {
        std::lock_guard<std::mutex> lock(im.m);
        batch.swap(im.finished);
    }
    const unsigned generation = im.generation;
    for (auto& job : batch) {
        if (im.generation != generation) break;  // a handler shut the client down
        auto it = im.pending.find(job->id);
        if (it == im.pending.end()) continue;
        Ptr<HttpRequest> request = std::move(it->second);
        im.pending.erase(it);

        const char* method = job->post ? "POST" : "GET";
        std::string tag = withoutQuery(request->getTag());
        if (job->ok)
            log("http: %s %s [%s] -> %ld", method, pathOf(job->url).c_str(), tag.c_str(), job->code);
        else
            log("http: %s %s [%s] failed (%ld): %s", method, pathOf(job->url).c_str(), tag.c_str(), job->code,
                job->error.c_str());

        auto* response = new HttpResponse();
        response->request_ = request;
        response->succeeded_ = job->ok;
        response->code_ = job->code;
        response->data_ = std::move(job->data);
        response->error_ = std::move(job->error);
        if (Object* target = request->getTarget(); target && request->getHandler())
            (target->*(request->getHandler()))(nullptr, response);
        if (const auto& fn = request->getFunction()) fn(response);
        response->release();
    }
}

void HttpClient::shutdown() {
    Impl& im = *impl_;
    im.stopWorker();
    {
        std::lock_guard<std::mutex> lock(im.m);
        im.incoming.clear();
        im.finished.clear();
    }
    ++im.generation;
    // Released after the map is emptied: a target's destructor may send a new request.
    auto abandoned = std::move(im.pending);
    im.pending.clear();
    abandoned.clear();
}

}  // namespace kite
