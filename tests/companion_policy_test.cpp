// Who may connect to the companion, and how a request frame is read: the checks
// that stand between a web page (or any local process) and the plug-in.
#include <string>

#include "gtest/gtest.h"
#include "vantorhost/companion/CallLog.h"
#include "vantorhost/companion/OriginPolicy.h"
#include "vantorhost/companion/Protocol.h"

namespace {

using companion::OriginPolicy;

TEST(CompanionPolicyTest, HostHeaderMustNameTheLoopbackAddressAndOurPort) {
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        {"127.0.0.1", true},          {"127.0.0.1:47800", true},     {"localhost:47800", true},
        {"LocalHost", true},          {"127.0.0.1:47801", false},    {"localhost:80", false},
        {"127.0.0.1:", false},        {"127.0.0.1:047800x", false},  {"127.0.0.2", false},
        {"127.0.0.1.", false},        {"localhost.", false},         {"rebind.example", false},
        {"localhost.example:47800", false}, {"[::1]:47800", false},  {"", false},
        {"127.0.0.1:47800:1", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.accepted, OriginPolicy::hostIsLoopback(entry.host, 47800)) << '"' << entry.host << '"';
    }
}

TEST(CompanionPolicyTest, AllowlistEntriesAreOriginsAndCompareWithoutCase) {
    OriginPolicy policy;
    std::string reason;
    for (const char* entry : {"https://NVR.example.com/", "http://127.0.0.1:8000", "http://[::1]:9000"}) {
        EXPECT_TRUE(policy.allow(entry, &reason)) << entry << ": " << reason;
    }
    for (const char* entry : {"nvr.example.com", "ftp://nvr.example.com", "https://nvr.example.com/path",
                              "https://user@nvr.example.com", "https://nvr.example.com:0", "https://:443",
                              "https://nvr.example.com:99999", "https://nvr.example.com?x", ""}) {
        reason.clear();
        EXPECT_FALSE(policy.allow(entry, &reason)) << entry;
        EXPECT_FALSE(reason.empty()) << entry;
    }
    EXPECT_TRUE(policy.originAllowed("https://nvr.example.com"));
    EXPECT_TRUE(policy.originAllowed("HTTPS://nvr.EXAMPLE.com"));
    EXPECT_TRUE(policy.originAllowed("http://[::1]:9000"));
    EXPECT_FALSE(policy.originAllowed("https://nvr.example.com:443"));
    EXPECT_FALSE(policy.originAllowed("https://nvr.example.com.evil.example"));
    EXPECT_FALSE(policy.originAllowed("null"));
    EXPECT_FALSE(policy.originAllowed(""));
    EXPECT_EQ(3u, policy.allowed().size());
}

TEST(CompanionPolicyTest, TheNullOriginOnlyWhenListed) {
    OriginPolicy policy;
    std::string reason;
    EXPECT_FALSE(policy.originAllowed("null"));
    ASSERT_TRUE(policy.allow("null", &reason));
    EXPECT_TRUE(policy.originAllowed("null"));
}

TEST(CompanionPolicyTest, RequestsAreReadCompletelyOrNotAtAll) {
    const struct {
        const char* frame;
        bool read;
        companion::Refusal refusal;
    } cases[] = {
        {R"({"id":1,"op":"ping"})", true, {}},
        {R"({"id":1,"op":"call","instance":2,"method":"GetLoginID"})", true, {}},
        {R"({"id":1,"op":"call","instance":2,"method":"X","args":[1,2.5,"a",true,null,{"listener":3}]})", true, {}},
        {R"({"id":1,"op":"call","instance":2,"method":"X","args":[{"listener":0}]})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"call","instance":2,"method":"X","args":[{"number":"NaN"},{"number":"1"}]})", false,
         companion::Refusal::Malformed},
        {R"({"id":1,"op":"call","instance":0,"method":"X"})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"call","instance":2,"method":7})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"call","instance":2,"method":"X","args":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]})", false,
         companion::Refusal::Malformed},
        {R"({"id":-1,"op":"ping"})", false, companion::Refusal::Malformed},
        {R"({"id":9007199254740992,"op":"ping"})", false, companion::Refusal::Malformed},
        {R"({"id":18446744073709551615,"op":"ping"})", false, companion::Refusal::Malformed},
        {R"({"id":1.5,"op":"ping"})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"books"})", false, companion::Refusal::UnknownOp},
        {R"({"id":1,"op":"embed","params":{"a":1}})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"embed","width":0})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"place","instance":1,"rect":{"x":1,"y":1,"width":-1,"height":1}})", false,
         companion::Refusal::Malformed},
        {R"({"id":1,"op":"set","instance":1,"name":"lVideoWindNum"})", false, companion::Refusal::Malformed},
        {R"([{"id":1,"op":"ping"}])", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"ping")", false, companion::Refusal::Malformed},
        {"{\"id\":1,\"op\":\"call\",\"instance\":1,\"method\":\"X\",\"args\":[[[[[[[[[[1]]]]]]]]]]}", false,
         companion::Refusal::Malformed},
    };
    for (const auto& entry : cases) {
        companion::Request request;
        companion::ParseFailure failure;
        const bool read = companion::parseRequest(entry.frame, false, &request, &failure);
        EXPECT_EQ(entry.read, read) << entry.frame;
        if (!entry.read && !read) {
            EXPECT_EQ(entry.refusal, failure.refusal) << entry.frame << ": " << failure.message;
            // A refusal describes the request's form, never repeats what it carried.
            EXPECT_EQ(std::string::npos, failure.message.find("lVideoWindNum")) << failure.message;
        }
    }
}

TEST(CompanionPolicyTest, NumbersMapAsABrowserMapsThem) {
    using Kind = companion::WireValue::Kind;
    const struct {
        const char* json;
        Kind kind;
    } cases[] = {
        {"3", Kind::Int32},           {"-2147483648", Kind::Int32}, {"2147483647", Kind::Int32},
        {"2147483648", Kind::Double}, {"-2147483649", Kind::Double}, {"3.0", Kind::Int32},
        {"3.5", Kind::Double},        {"1e3", Kind::Int32},          {"1e300", Kind::Double},
        {"-0.0", Kind::Double},       {R"({"number":"-0"})", Kind::Double}, {R"({"number":"Infinity"})", Kind::Double},
        {"18446744073709551615", Kind::Double},
    };
    for (const auto& entry : cases) {
        companion::Request request;
        companion::ParseFailure failure;
        const std::string frame = std::string(R"({"id":1,"op":"set","instance":1,"name":"n","value":)") + entry.json + "}";
        ASSERT_TRUE(companion::parseRequest(frame, false, &request, &failure)) << frame << ": " << failure.message;
        EXPECT_EQ(entry.kind, request.value.kind) << entry.json;
    }
}

// The log says what was called with what types; no text of a page reaches it. With
// diagnostics, values show, and the password of every login method still does not.
TEST(CompanionPolicyTest, TheLogShowsTypesAndDiagnosticsMaskPasswords) {
    const auto text = [](const char* bytes) {
        companion::WireValue value;
        value.kind = companion::WireValue::Kind::String;
        value.text = bytes;
        return value;
    };
    companion::WireValue port;
    port.kind = companion::WireValue::Kind::Int32;
    port.integer = 37777;
    for (const char* method : {"LoginDevice", "LoginDeviceEx", "LoginDeviceSSL"}) {
        const std::vector<companion::WireValue> args = {text("192.0.2.10"), port, text("admin"), text("secret-4711"), port};
        EXPECT_EQ(std::string(method) + "(String, Int32, String, String, Int32)",
                  companion::describeCall(method, args, false));
        EXPECT_EQ(std::string(method) + "(String(\"192.0.2.10\"), Int32(37777), String(\"admin\"), ***, Int32(37777))",
                  companion::describeCall(method, args, true));
    }
    EXPECT_EQ("WriteFile(String)", companion::describeCall("WriteFile", {text("secret-4711")}, false));
    NPVariant result{};
    result.type = NPVariantType_String;
    result.value.stringValue.UTF8Characters = "file contents";
    result.value.stringValue.UTF8Length = 13;
    EXPECT_EQ("String", companion::describeResult(result, false));
    EXPECT_EQ("String(\"file contents\")", companion::describeResult(result, true));
}

}  // namespace
