/*
 * Polls the game server on a scheduler timer and turns the poke and challenge messages it returns
 * into notices and one refresh of the games list. fetch() sends a request whose callback holds
 * only a weak pointer to the Shared block, and a live fetcher's answer goes on to handle(). The
 * block's inFlight flag keeps two requests from overlapping. A failed answer changes nothing
 * beyond clearing that flag, so the next timer tick simply asks again.
 */
#include "Desktop/PushFetcher.h"

#include <rapidjson/document.h>

#include "core/Director.h"
#include "core/Scheduler.h"
#include "services/HttpClient.h"

#include "Android/CommonUtils.h"
#include "Classes/HostEntries.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVSettings.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/DesktopOverlay.h"

using namespace kite;

namespace {

constexpr const char* kTimerKey = "desktop-push";
constexpr const char* kPoke = "poke";
constexpr const char* kChallenge = "challenge";

}  // namespace

// What an answer still out needs to know: whether its fetcher is still there and busy.
struct PushFetcher::Shared {
    // Set by the constructor and cleared by the destructor; the response callback checks it before
    // calling handle().
    PushFetcher* owner = nullptr;
    bool inFlight = false;
};

PushFetcher::PushFetcher(Notice notice) : shared_(std::make_shared<Shared>()), notice_(std::move(notice)) {
    shared_->owner = this;
}

PushFetcher::~PushFetcher() {
    stop();
    shared_->owner = nullptr;
}

PushFetcher::Notice PushFetcher::overlayNotice(DesktopHostServices& host) {
    // The host is captured by reference and must outlive the returned function. Its overlay is
    // looked up at each notice, and without one the notice is dropped.
    return [&host](const std::string& text) {
        if (DesktopOverlay* overlay = host.overlay()) overlay->showNotice(text, kNoticeSeconds);
    };
}

void PushFetcher::start() {
    if (started_) return;
    // The target and key given here are the pair stop() uses to unschedule. The timer calls into
    // this object, which is why the destructor stops it first.
    Director::get()->getScheduler()->schedule([this](float) { fetch(); }, this, kTimerKey, kIntervalSeconds,
                                              Scheduler::kRepeatForever, kIntervalSeconds, false);
    started_ = true;
}

void PushFetcher::stop() {
    if (!started_) return;
    started_ = false;
    // During shutdown the director may already be gone; then there is no timer left to remove, and
    // get() is not called.
    if (Director* d = Director::getIfExists()) d->getScheduler()->unschedule(this, kTimerKey);
}

bool PushFetcher::fetching() const { return shared_->inFlight; }

bool PushFetcher::fetch() {
    if (shared_->inFlight) return false;
    // The desktop's network switch (F2) stands for the phone's connection: nothing goes out
    // while it is off.
    if (!isNetworkConnected()) return false;
    const std::string key = QVKeys::apiKey();
    // Either value means that nobody is signed in.
    if (key.empty() || key == "0") return false;
    HttpRequest* request = HttpRequest::create();
    request->setUrl(QVSettings::get()->getGameServer() + kPath + key);
    request->setMethod(HttpRequest::Method::Get);
    request->setTag("push");
    // A strong pointer here would keep the block alive for as long as the request is out; with a
    // weak one, a late answer finds nothing and returns.
    std::weak_ptr<Shared> weak = shared_;
    request->setResponseCallback([weak](HttpResponse* response) {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return;
        // Cleared before handle() runs, so each of its early returns leaves the fetcher ready for
        // another request.
        shared->inFlight = false;
        if (shared->owner) shared->owner->handle(response);
    });
    // Set before sending, so the callback can only clear the flag after it has been raised.
    shared_->inFlight = true;
    HttpClient::get()->send(request);
    return true;
}

void PushFetcher::handle(HttpResponse* response) {
    if (!response || !response->isSucceed() || response->getResponseCode() != 200) return;
    const std::vector<char>* data = response->getResponseData();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(data->data(), data->size());  // deep nesting cannot exhaust the stack
    if (doc.HasParseError() || !doc.IsObject()) {
        QVLOG("push sandbox answer is not JSON");
        return;
    }
    auto messages = doc.FindMember("messages");
    if (messages == doc.MemberEnd() || !messages->value.IsArray()) return;
    bool refresh = false;
    for (const auto& m : messages->value.GetArray()) {
        if (!m.IsObject()) continue;
        auto kind = m.FindMember("kind");
        if (kind == m.MemberEnd() || !kind->value.IsString()) continue;
        const std::string k = kind->value.GetString();
        // Other kinds are skipped and cause neither a notice nor a refresh.
        if (k != kPoke && k != kChallenge) continue;
        refresh = true;
        auto text = m.FindMember("text");
        // The text is optional: a poke without one still refreshes the list but shows nothing.
        if (notice_ && text != m.MemberEnd() && text->value.IsString()) notice_(text->value.GetString());
    }
    // One refresh for every message of the answer: the games list polls once.
    if (refresh) HostEntries::callRefreshWhenPokeReceived();
}
