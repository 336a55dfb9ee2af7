/*
 * Turns an endpoint id and the caller's values into an HTTP request and hands it to the client.
 * Values are checked by count against the endpoint's row, the API key is slotted in where the row
 * wants it, and the base address is put in front. The send variants differ only in how the answer
 * is delivered, and a rejected request never reaches the network. The session helpers at the end
 * recognise a session-out message and reset the user.
 */
#include "Classes/QVServerRequest.h"

#include <string>
#include <vector>

#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVSettings.h"
#include "Protocol/Messages.h"

namespace {

using protocol::KeyPlace;

// Where the "APIKey" value goes among the row's values, or npos when it carries none.
std::size_t keySlot(const protocol::Endpoint& e) {
    // An index into the final list, key included. An address key also counts as the first value;
    // it is left to the request builder to place it.
    switch (e.key) {
        case KeyPlace::None: return protocol::Endpoint::npos;
        case KeyPlace::First:
        case KeyPlace::Address: return 0;
        case KeyPlace::Second: return 1;
    }
    return protocol::Endpoint::npos;
}

}  // namespace

// Callers pass their values in row order without the key. For a row of three parameters with the
// key second, two values are expected, and a, b becomes a, key, b.
std::optional<protocol::Request> QVServerRequest::build(protocol::EndpointId id,
                                                        std::span<const std::string_view> values,
                                                        int requestNumber) {
    const protocol::Endpoint& e = protocol::endpoint(id);
    const std::size_t slot = keySlot(e);
    const std::size_t keyed = slot == protocol::Endpoint::npos ? 0 : 1;
    // A row that carries a key must count it among its parameters, since this unsigned subtraction
    // would wrap round on an empty row.
    const std::size_t expected = e.params.size() - keyed;
    // Optional parameters at the end may be left out.
    if (values.size() > expected || values.size() + keyed < e.requiredCount()) {
        // A caller's mistake; the values themselves may hold private text, so only counts.
        QVLOG("%.*s takes %zu values, %zu given; not sent", static_cast<int>(e.name.size()), e.name.data(), expected,
              values.size());
        return std::nullopt;
    }
    // Read now, not when the caller made its values: a reset since then counts.
    const std::string key = QVKeys::apiKey();
    // Holds views, not copies, so the key's string must stay alive until the request is built.
    std::vector<std::string_view> all;
    all.reserve(e.params.size());
    for (std::string_view v : values) {
        if (all.size() == slot) all.push_back(key);
        all.push_back(v);
    }
    // Covers a key that comes after the last given value: with slot 1 and one value, the loop ends
    // before reaching the slot. Without a key the slot is npos, which no size equals.
    if (all.size() == slot) all.push_back(key);
    return protocol::buildRequest(e, all, requestNumber);
}

std::string QVServerRequest::addressOf(const protocol::Request& request) {
    // Joined without a separator, so the base and the address must supply the slash between them.
    return QVSettings::get()->getApiBase() + request.address;
}

kite::HttpRequest* QVServerRequest::makeRequest(protocol::EndpointId id, std::span<const std::string_view> values,
                                               int requestNumber) {
    std::optional<protocol::Request> built = build(id, values, requestNumber);
    // Null tells the send functions to return false; the handler is then never attached.
    if (!built) return nullptr;
    auto* request = kite::HttpRequest::create();
    request->setUrl(addressOf(*built));
    if (built->method == protocol::Method::Post) {
        request->setMethod(kite::HttpRequest::Method::Post);
        request->setBody(built->body);
    } else {
        request->setMethod(kite::HttpRequest::Method::Get);
    }
    if (built->hasTag) request->setTag(built->tag);
    return request;
}

bool QVServerRequest::sendRequest(protocol::EndpointId id, std::span<const std::string_view> values,
                                  kite::Object* target, kite::HttpRequest::Handler handler, int requestNumber) {
    kite::HttpRequest* request = makeRequest(id, values, requestNumber);
    if (!request) return false;
    request->setResponseCallback(target, handler);
    kite::HttpClient::get()->send(request);
    return true;
}

bool QVServerRequest::sendRequest(protocol::EndpointId id, std::initializer_list<std::string_view> values,
                                  std::function<void(kite::HttpResponse*)> handler, int requestNumber) {
    // The span points into the list, which lives until this call returns; that is enough, because
    // the request is built before then.
    return sendRequest(id, std::span(values.begin(), values.size()), std::move(handler), requestNumber);
}

bool QVServerRequest::sendRequest(protocol::EndpointId id, std::span<const std::string_view> values,
                                  std::function<void(kite::HttpResponse*)> handler, int requestNumber) {
    kite::HttpRequest* request = makeRequest(id, values, requestNumber);
    if (!request) return false;
    request->setResponseCallback(std::move(handler));
    kite::HttpClient::get()->send(request);
    return true;
}

bool QVServerRequest::isSessionOut(const std::string& msg, QVSessionTexts texts) {
    // The narrow choice accepts exactly one message; otherwise the protocol's own test decides.
    if (texts == QVSessionTexts::InvalidKeyOnly) return msg == protocol::kMsgInvalidApiKey;
    return protocol::isSessionOut(msg);
}

void QVServerRequest::resetIdentity(QVSessionReset reset) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // The two kinds of reset differ only in the fourth argument, empty or "0".
    manager->resetUser("0", "", "", reset == QVSessionReset::EmptyKey ? "" : "0", "");
}
