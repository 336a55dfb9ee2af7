#pragma once
// HTTP transfers over libcurl: one worker thread drives every transfer through curl_multi,
// started by the first transfer and joined by abandon(). The worker loads libcurl as it
// starts (backends/curl/CurlLibrary.h); without it every transfer fails at once.
//
// The main thread never waits for the worker: transfers go in and results come out through
// two lock-free lists that each side takes over whole with one atomic exchange, and the
// worker is woken through curl's own wake-up, outside any lock. Results are moved, never
// copied; the worker frees what it allocated itself (transfer handles, spent buffers), so
// the main thread does not contend for the worker's allocator either.

#include <memory>
#include <string>

#include "services/HttpTransport.h"

namespace kite {

class CurlTransport : public HttpTransport {
public:
    CurlTransport();
    // Over the libcurl of that name (tests name one that is missing).
    explicit CurlTransport(std::string library);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    void start(HttpTransfer transfer) override;
    void collect(std::vector<HttpResult>& out) override;
    void recycle(HttpResult&& delivered) override;
    void abandon() override;
    bool waitForResults(std::size_t n, int maxMs) override;

    // While held, workers starting in this process wait before they load libcurl (the
    // transfers given meanwhile wait with them); a worker told to stop stops waiting. The
    // desktop holds it until its first frame is on the screen: loading the library beside
    // that frame made the frame a few milliseconds later.
    static void holdLibraryLoad(bool held);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kite
