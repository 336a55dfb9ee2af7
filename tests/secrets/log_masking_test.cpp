// The answer dump in the game log masks every member that carries a secret: the API key,
// the Facebook ids (one or a list) and the picture addresses built from them, whatever the
// value's form, while the rest of the answer stays readable.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "Classes/QVGameUtility.h"
#include "Classes/QVServerRequest.h"
#include "Protocol/Endpoints.h"
#include "game/support/GameTest.h"
#include "secrets/Canaries.h"
#include "services/HttpClient.h"

namespace {

using qvsecrets::kCanaryApiKey;
using qvsecrets::kCanaryFacebookId;

class LogMasking : public qvtest::GameTest {};

TEST_F(LogMasking, AnswerDumpMasksKeysFacebookIdsAndPictureAddresses) {
    const std::string id = kCanaryFacebookId;
    const std::string picture = "http://127.0.0.1:8642/" + id + "/picture?width=200";
    struct Case {
        const char* label;
        std::string body;
        const char* kept;  // a part of the answer that stays in the dump
    };
    const Case cases[] = {
        {"sign-in", R"({"msg":"Login successful","user":{"userId":"7","name":"Ada","APIKey":")" +
                        std::string(kCanaryApiKey) + R"(","facebookThumbnail":")" + picture + R"(","facebookId":")" +
                        id + R"("}})",
         R"("name":"Ada")"},
        {"friend ids", R"({"msg":"Success","facebookIds":[")" + id + R"(", "11"]})", R"("msg":"Success")"},
        {"number id and spacing", R"({"FacebookId" :  )" + id + R"( , "rank":"1"})", R"("rank":"1")"},
        {"games row", R"({"games":[{"userId":"3","thumbnail":"127.0.0.1:8642/)" + id + R"(/picture","win":"1"}]})",
         R"("win":"1")"},
    };
    for (const Case& c : cases) {
        http_.on("/api/getgames", {200, c.body});
        clearLog();
        bool parsed = false;
        ASSERT_TRUE(QVServerRequest::sendRequest(protocol::EndpointId::Getgames, {""}, [&](kite::HttpResponse* r) {
            rapidjson::Document d(nullptr, 1024);
            QVGameUtility::getResponseBuffer(nullptr, r, d);
            parsed = d.IsObject();
        }));
        ASSERT_TRUE(finishPendingRequests()) << c.label;
        EXPECT_TRUE(parsed) << c.label << ": the answer itself is decoded in full";
        const auto dump = logLinesWith("Http Test, dump data:");
        ASSERT_EQ(dump.size(), 1u) << c.label;
        EXPECT_NE(dump[0].find(c.kept), std::string::npos) << c.label << ": " << dump[0];
        EXPECT_NE(dump[0].find("\"***\""), std::string::npos) << c.label << ": " << dump[0];
        EXPECT_TRUE(logLinesWith(id).empty()) << c.label << ": " << ::testing::PrintToString(logLinesWith(id));
        EXPECT_TRUE(logLinesWith(kCanaryApiKey).empty()) << c.label;
    }
}

}  // namespace

namespace {

// A profile picture's address holds the Facebook id and is its own tag: the transfer's log
// line shows neither, while a request not marked keeps its path and tag in the line.
TEST_F(LogMasking, APrivateRequestsLogLineShowsNeitherAddressNorTag) {
    const std::string address = std::string("http://127.0.0.1:8642/") + kCanaryFacebookId + "/picture?width=200";
    http_.on(address, {200, "picture"});
    for (const bool hidden : {true, false}) {
        clearLog();
        kite::HttpRequest* request = kite::HttpRequest::create();
        request->setUrl(address);
        request->setTag(address);
        request->setLogPrivate(hidden);
        request->setResponseCallback([](kite::HttpResponse*) {});
        kite::HttpClient::get()->send(request);
        ASSERT_TRUE(finishPendingRequests());
        const auto lines = logLinesWith("http: GET ");
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0].find(kCanaryFacebookId) == std::string::npos, hidden) << lines[0];
        EXPECT_EQ(lines[0].find("-> 200") != std::string::npos, true) << lines[0];
    }
}

}  // namespace
