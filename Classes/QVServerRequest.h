#pragma once
// The one way the game sends a request to the game server, and the session steps that every
// answer handler shares. It draws nothing: a failure reaches the player through the
// toolkit's RequestFailure, shown by the screen that made the request.
//
//   QVServerRequest::send(protocol::EndpointId::Getgames, {""}, this, &QVGameManager::onGameRequestCompleted);
//
//   void Screen::onDone(kite::Object* sender, kite::HttpResponse* response) {
//       rapidjson::Document doc(nullptr, 1024);
//       QVGameUtility::getResponseBuffer(sender, response, doc);
//       QVJsonReader answer(doc);
//       std::string msg = answer.string("msg");
//       if (!answer.ok()) return RequestFailure::show(this, "Quorvix", "Failed to ...");
//       if (RequestFailure::endIfSessionOut(msg, this, "Quorvix", "Failed to ...", QVSessionReset::EmptyKey)) return;
//       ...
//   }
//
// The address is the gameServer setting, "/quorvix/mathapi/api/" and what the endpoint's
// row in Protocol/ builds; the API key is read from the store when the request is built and
// goes where the row puts it. The key reaches only the wire: the HTTP client logs tag,
// method, path and status, never a query or a body, and the sender logs nothing else.

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Protocol/Endpoints.h"
#include "Protocol/Query.h"
#include "services/HttpClient.h"

// The identity a session-out answer leaves behind. Both forms empty the Facebook id, the
// name and the picture address and set the user id to "0".
enum class QVSessionReset {
    EmptyKey,  // API key "": the multiplayer screens and the random opponent
    KeyZero,   // API key "0": sign-out, the leaderboards, the friend challenge
};

// Which "msg" texts mean the session is out.
enum class QVSessionTexts {
    Both,            // "Invalid APIKey" and "APIKey session out!!!"
    InvalidKeyOnly,  // "Invalid APIKey" alone (the manager's leaderboards, the friend challenge)
};

class QVServerRequest {
public:
    // The request `id` with `values` for its parameters other than "APIKey", in wire order;
    // the stored API key takes its place. nullopt (and one log line) when the number of
    // values does not fit the row.
    static std::optional<protocol::Request> build(protocol::EndpointId id, std::span<const std::string_view> values,
                                                  int requestNumber = 0);
    static std::optional<protocol::Request> build(protocol::EndpointId id,
                                                  std::initializer_list<std::string_view> values,
                                                  int requestNumber = 0) {
        return build(id, std::span(values.begin(), values.size()), requestNumber);
    }
    // The whole address of a built request: the API base and the request's address.
    static std::string addressOf(const protocol::Request& request);

private:
    // The engine request for a built one: address, method, body and tag; null when the
    // values do not fit.
    static kite::HttpRequest* makeRequest(protocol::EndpointId id, std::span<const std::string_view> values,
                                          int requestNumber);

public:

    // Builds and sends: GET with the query in the address, POST with the pairs as the body;
    // the row's tag (none when it has none, the request number when it is that). The target
    // is kept alive until handler has run on it. false when nothing was sent (see build).
    template <class T>
    static bool send(protocol::EndpointId id, std::initializer_list<std::string_view> values, T* target,
                     void (T::*handler)(kite::Object*, kite::HttpResponse*), int requestNumber = 0) {
        return sendRequest(id, values, target, kite::httpHandler(handler), requestNumber);
    }
    static bool sendRequest(protocol::EndpointId id, std::span<const std::string_view> values, kite::Object* target,
                            kite::HttpRequest::Handler handler, int requestNumber = 0);
    static bool sendRequest(protocol::EndpointId id, std::initializer_list<std::string_view> values,
                            kite::Object* target, kite::HttpRequest::Handler handler, int requestNumber = 0) {
        return sendRequest(id, std::span(values.begin(), values.size()), target, handler, requestNumber);
    }
    // The same with a function as the handler (it keeps alive what it captures).
    static bool sendRequest(protocol::EndpointId id, std::initializer_list<std::string_view> values,
                            std::function<void(kite::HttpResponse*)> handler, int requestNumber = 0);
    static bool sendRequest(protocol::EndpointId id, std::span<const std::string_view> values,
                            std::function<void(kite::HttpResponse*)> handler, int requestNumber = 0);

    // --- Answer steps ------------------------------------------------------------------
    // The steps that show a failure to the player are the toolkit's (Classes/RequestFailure.h).
    // Whether msg ends the session under these texts.
    static bool isSessionOut(const std::string& msg, QVSessionTexts texts = QVSessionTexts::Both);
    // Stores the identity of that form (resetUser, flushed).
    static void resetIdentity(QVSessionReset reset);
};
