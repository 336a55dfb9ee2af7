/*
 * Builds the server's core from a command line inside the test process and hands requests straight
 * to Api::handle. The constructor works in stages, and a stage that fails returns early with api_
 * still null, which is what started() reports and what makes request give back an empty Reply. A
 * call is turned into a method, target and body, passed to the Api, and its response copied into a
 * Reply. One manual clock drives the Api, the bots and the expiry of Facebook tokens, so advancing
 * it moves them together. The log sink is global: the server built last receives the lines, and
 * destroying any server clears it.
 */
#include "server/InProcess.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Protocol/Query.h"
#include "Protocol/SandboxToken.h"
#include "Server/Log.h"
#include "Server/Metrics.h"
#include "Server/api/Api.h"
#include "Server/auth/FacebookVerifier.h"
#include "Server/auth/SecretFile.h"
#include "Server/bots/Bots.h"
#include "Server/game/QuestionBank.h"
#include "Server/ops/Operations.h"
#include "Server/store/Store.h"

namespace qvtest {

// The text is shared between the sink and log(), and lines may come from a thread other than the
// test's, so both take the mutex.
struct InProcessServer::LogLines {
    std::mutex m;
    std::string text;
};

namespace {

// Each name plus "Questions.json" is a file name in the bank. The names go into the JSON
// unescaped, so they must hold no quotes or backslashes.
const char* const kChapterFiles[] = {"Addition", "Subtraction", "Multiplication", "Division", "MixBag1",  "MixBag2",
                                     "Decimal",  "Fraction",    "Algebra",        "Measurement", "Roots", "Geometry",
                                     "Percentage", "Ratio",     "Exponent",       "Sequence"};

}  // namespace

void writeSmallBank(const std::string& dir) {
    // Geometry questions show a picture, served from the API base.
    const std::string pictures = dir + "/BaseResolution/Geometry Images";
    // An ofstream does not create directories, so this has to run before the picture is opened. It
    // also creates dir itself if needed.
    std::filesystem::create_directories(pictures);
    std::ofstream(pictures + "/shape.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
    for (const char* chapter : kChapterFiles) {
        // The string_view compares characters; comparing the two char pointers would compare
        // addresses.
        const bool pictured = std::string_view(chapter) == "Geometry";
        std::ofstream out(dir + "/" + chapter + "Questions.json", std::ios::binary);
        out << "{\"Levels\":[";
        for (int level = 1; level <= 10; ++level) {
            out << (level > 1 ? "," : "") << "{\"Questions\":[";
            for (int q = 1; q <= 12; ++q) {
                // Numbers are unique within a chapter because q stays below 100. Level 3, question
                // 7 gives 307: the text asks for 307 + 1, the options are 308 to 311, and the
                // correct one, 308, is always Answer-A.
                int a = level * 100 + q;
                out << (q > 1 ? "," : "") << "{\"question\":\"" << chapter << " " << a << " + 1\",\"Answer-A\":\""
                    << a + 1 << "\",\"Answer-B\":\"" << a + 2 << "\",\"Answer-C\":\"" << a + 3 << "\",\"Answer-D\":\""
                    << a + 4 << "\",\"CorrectAnswer\":\"" << a + 1 << "\",\"ImagePath\":\"" << (pictured ? "shape.png" : "")
                    << "\"}";
            }
            out << "]}";
        }
        out << "]}";
    }
}

InProcessServer::InProcessServer(std::vector<std::string> args, const StoreWrap& wrap) : log_(std::make_shared<LogLines>()) {
    // The sink holds only a weak pointer, so a line logged after this object is gone is dropped
    // instead of reaching freed memory.
    std::weak_ptr<LogLines> lines = log_;
    qvs::log::setSink([lines](std::string_view line) {
        if (auto l = lines.lock()) {
            std::lock_guard<std::mutex> lock(l->m);
            l->text.append(line).push_back('\n');
        }
    });
    db_ = dir_.file("quorvix.db");
    writeSmallBank(dir_.path());
    // Defaults are added only for options the test leaves out. With "--signin-rate", "3" in args,
    // the loop below adds a 0 for the other four rates only.
    std::vector<std::string> argv = {"quorvix_server", "--db", db_, "--resources", dir_.path(), "--test-control", "--init"};
    // Rate limits are off unless the test sets them: tests sign in many players from one
    // address at one instant.
    for (const char* rate : {"--signin-rate", "--submit-rate", "--poke-rate", "--friends-rate", "--ranking-rate"})
        if (std::find(args.begin(), args.end(), rate) == args.end()) argv.insert(argv.end(), {rate, "0"});
    // Facebook sign-ins are proved as the desktop sandbox proves them, with a secret of this
    // server's own (facebookToken signs with it), unless the test asks for another check.
    if (std::find(args.begin(), args.end(), "--facebook-verify") == args.end())
        argv.insert(argv.end(), {"--facebook-verify", "sandbox", "--facebook-secret-file", dir_.file("facebook-secret")});
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers refer to the strings inside argv, so they are taken only once it is complete;
    // growing the vector later could move the strings and leave them dangling.
    std::vector<char*> ptrs;
    for (auto& a : argv) ptrs.push_back(a.data());
    std::string error;
    bool help = false;
    if (!qvs::parseCommandLine(static_cast<int>(ptrs.size()), ptrs.data(), config_, error, help)) {
        qvs::log::error("bad_command_line", {{"error", error}});
        return;
    }
    // The clock already stands at kClockStart, so only the difference is added: a start of
    // 1,700,000,500 advances it by 500. Zero keeps the default. This runs before the bots are
    // seeded, as they use the clock.
    if (config_.clockStart) clock_.advance(config_.clockStart - clock_.now());
    qvs::StoreOptions so;
    so.path = config_.db;
    so.fullSync = config_.fullSync;
    so.create = config_.init;
    store_ = qvs::openSqliteStore(so, error);
    if (!store_) {
        qvs::log::error("db_open_failed", {{"error", error}});
        return;
    }
    // The wrapping happens before anything takes a pointer to the store, so the bots, the cleanup
    // and the Api all go through the decorator.
    if (wrap) store_ = wrap(std::move(store_));
    facebook_ = qvs::makeFacebookVerifier(config_.facebook, error);
    if (!facebook_) {
        qvs::log::error("facebook_verify_unusable", {{"error", error}});
        return;
    }
    questions_ = std::make_unique<qvs::QuestionBank>();
    questions_->load(config_.resources, error);
    metrics_ = std::make_unique<qvs::Metrics>(qvs::Api::metricNames());
    if (config_.bots > 0) {
        bots_ = std::make_unique<qvs::Bots>(*store_, clock_, *questions_, config_.bots, config_.botDelay);
        if (!bots_->seed()) return;
    }
    // These are plain pointers into objects this server owns, so the owners must outlive the Api.
    // The bots pointer stays null when no bots were asked for.
    qvs::ApiDeps deps;
    deps.store = store_.get();
    deps.clock = &clock_;
    deps.manualClock = &clock_;
    deps.metrics = metrics_.get();
    deps.questions = questions_.get();
    deps.config = &config_;
    deps.bots = bots_.get();
    cleanup_ = std::make_unique<qvs::ops::Cleanup>(*store_);
    deps.cleanup = cleanup_.get();
    deps.facebook = facebook_.get();
    if (!config_.metricsTokenFile.empty()) {
        auto token = qvs::loadSecret(config_.metricsTokenFile, 0, error);
        if (!token) {
            qvs::log::error("metrics_token_unusable", {{"error", error}});
            return;
        }
        deps.metricsToken = *token;
    }
    deps.publicBase = config_.publicBase.empty() ? "http://127.0.0.1:8642" : config_.publicBase;
    // The Api is created last, so a non-null api_ means that every stage before it was passed.
    api_ = std::make_unique<qvs::Api>(deps);
}

// The Api, the cleanup and the bots refer to the store, so they go first. The sink is cleared
// after the store has closed, so lines logged while it finishes are still captured.
InProcessServer::~InProcessServer() {
    api_.reset();
    cleanup_.reset();
    bots_.reset();
    store_.reset();  // the writer finishes what is queued
    qvs::log::setSink(nullptr);
}

// The token is signed with the secret file the server was configured with and dated on its manual
// clock. The name is signed too, so it has to match the one given at sign-in.
std::string InProcessServer::facebookToken(const std::string& facebookId, const std::string& name) const {
    return sandboxToken(config_.facebook.secretFile, facebookId, name,
                        clock_.now() + protocol::sandboxtoken::kLifetimeSeconds);
}

std::string InProcessServer::log() const {
    std::lock_guard<std::mutex> lock(log_->m);
    return log_->text;
}

Reply InProcessServer::request(const std::string& method, const std::string& target, const std::string& body,
                               const std::string& remote, const std::string& authorization) const {
    Reply r;
    // The method and target are recorded even when the server did not start. The members are
    // mutable because this method is const.
    lastMethod_ = method;
    lastTarget_ = target;
    if (!api_) return r;
    qvs::HttpRequest req{method, target, body, remote, authorization};
    qvs::HttpResponse res;
    api_->handle(req, res);
    r.ok = true;
    r.status = res.status;
    r.body = res.body;
    // The content type is a separate field of the response, so it is added by hand. Names from the
    // header list are lowercased below, which lets tests look up "retry-after" whatever case the
    // server uses.
    r.headers["content-type"] = res.contentType;
    for (const auto& [name, value] : res.headers) {
        std::string lower = name;
        // The unsigned char matters because tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        r.headers[lower] = value;
    }
    return r;
}

Reply InProcessServer::call(protocol::EndpointId id, std::initializer_list<std::string_view> values) const {
    auto r = protocol::buildRequest(id, values);
    // When the values do not make a valid request, nothing is sent: the caller gets an empty
    // Reply, and lastMethod and lastTarget keep the previous request's values.
    if (!r) return Reply{};
    std::string target = std::string(protocol::kApiPath) + r->address;
    return request(r->method == protocol::Method::Post ? "POST" : "GET", target, r->body);
}

}  // namespace qvtest
