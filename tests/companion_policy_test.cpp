// Who may connect to the companion, and how a request frame is read: the checks
// that stand between a web page (or any local process) and the plug-in.
#include <string>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/OriginPolicy.h"
#include "vantorhost/companion/link/Protocol.h"
#include "vantorhost/companion/worker/CallLog.h"

namespace {

using companion::OriginPolicy;

TEST(CompanionPolicyTest, HostHeaderMustNameTheLoopbackAddressAndOurPort) {
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        {"127.0.0.1", true},          {"127.0.0.1:47800", true},     {"localhost:47800", false},
        {"LocalHost", false},         {"127.0.0.1:47801", false},    {"localhost:80", false},
        {"127.0.0.1:", false},        {"127.0.0.1:047800x", false},  {"127.0.0.2", false},
        {"127.0.0.1.", false},        {"localhost.", false},         {"rebind.example", false},
        {"localhost.example:47800", false}, {"[::1]:47800", false},  {"", false},
        {"127.0.0.1:47800:1", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.accepted, OriginPolicy::hostIsLoopback(entry.host, 47800)) << '"' << entry.host << '"';
    }
}

// Each entry as an operator may write it, and the origin a browser sends that it must match
// (null: the entry is refused at start, with a reason that names what is wrong).
TEST(CompanionPolicyTest, AllowlistEntriesAreKeptAsBrowsersSendOrigins) {
    const struct {
        const char* entry;
        const char* normalised;
        const char* reason;  // a part of the refusal's reason
    } cases[] = {
        {"https://nvr.example.com", "https://nvr.example.com", nullptr},
        {"HTTPS://NVR.Example.COM", "https://nvr.example.com", nullptr},
        {"http://intranet.example:80", "http://intranet.example", nullptr},
        {"https://nvr.example.com:443", "https://nvr.example.com", nullptr},
        {"http://nvr.example.com:443", "http://nvr.example.com:443", nullptr},
        {"https://nvr.example.com:80", "https://nvr.example.com:80", nullptr},
        {"http://127.0.0.1:8000", "http://127.0.0.1:8000", nullptr},
        {"http://127.0.0.1:08000", "http://127.0.0.1:8000", nullptr},
        {"http://127.0.0.1:080", "http://127.0.0.1", nullptr},
        {"http://[::1]:9000", "http://[::1]:9000", nullptr},
        {"http://[::1]:80", "http://[::1]", nullptr},
        {"http://my_host.example", "http://my_host.example", nullptr},
        {"NULL", "null", nullptr},
        {"https://nvr.example.com/", nullptr, "no trailing slash"},
        {"https://nvr.example.com:443/", nullptr, "no trailing slash"},
        {"https://nvr.example.com/path", nullptr, "no path"},
        {"https://nvr.example.com?x", nullptr, "no query"},
        {"https://nvr.example.com#top", nullptr, "fragment"},
        {"https://user@nvr.example.com", nullptr, "no user name"},
        {"https://user:secret@nvr.example.com", nullptr, "no user name"},
        {"nvr.example.com", nullptr, "scheme http or https"},
        {"ftp://nvr.example.com", nullptr, "scheme http or https"},
        {"", nullptr, "scheme http or https"},
        {"https://:443", nullptr, "the host"},
        {"https://", nullptr, "the host"},
        {"https://nvr example.com", nullptr, "the host"},
        {"https://caf\xc3\xa9.example", nullptr, "xn--"},
        {"http://[::1", nullptr, "the host"},
        {"http://[zz::1]", nullptr, "the host"},
        {"https://nvr.example.com:0", nullptr, "port"},
        {"https://nvr.example.com:99999", nullptr, "port"},
        {"https://nvr.example.com:", nullptr, "port"},
        {"https://nvr.example.com:44a", nullptr, "port"},
        {"https://nvr.example.com:1:2", nullptr, "port"},
        {"http://[::1]x", nullptr, "port"},
    };
    for (const auto& form : cases) {
        OriginPolicy policy;
        std::string reason;
        const bool allowed = policy.allow(form.entry, &reason);
        if (form.normalised) {
            ASSERT_TRUE(allowed) << '"' << form.entry << "\": " << reason;
            ASSERT_EQ(1u, policy.allowed().size());
            EXPECT_EQ(form.normalised, policy.allowed()[0]) << form.entry;
            EXPECT_TRUE(policy.originAllowed(form.normalised)) << form.entry;
        } else {
            EXPECT_FALSE(allowed) << '"' << form.entry << '"';
            EXPECT_NE(std::string::npos, reason.find(form.reason)) << '"' << form.entry << "\": " << reason;
            EXPECT_TRUE(policy.empty()) << form.entry;
        }
    }
}

TEST(CompanionPolicyTest, OriginsCompareWithTheNormalisedEntriesOnly) {
    OriginPolicy policy;
    std::string reason;
    for (const char* entry : {"https://NVR.example.com:443", "http://127.0.0.1:8000", "http://[::1]:9000",
                              "https://nvr.example.com"}) {
        EXPECT_TRUE(policy.allow(entry, &reason)) << entry << ": " << reason;
    }
    EXPECT_EQ(3u, policy.allowed().size()) << "one entry written two ways is one entry";
    EXPECT_TRUE(policy.originAllowed("https://nvr.example.com"));
    EXPECT_TRUE(policy.originAllowed("HTTPS://nvr.EXAMPLE.com"));
    EXPECT_TRUE(policy.originAllowed("http://[::1]:9000"));
    // A browser never sends these forms; nothing normalises what a page sends.
    EXPECT_FALSE(policy.originAllowed("https://nvr.example.com:443"));
    EXPECT_FALSE(policy.originAllowed("https://nvr.example.com/"));
    EXPECT_FALSE(policy.originAllowed("https://nvr.example.com.evil.example"));
    EXPECT_FALSE(policy.originAllowed("http://127.0.0.1:08000"));
    EXPECT_FALSE(policy.originAllowed("null"));
    EXPECT_FALSE(policy.originAllowed(""));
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
        {R"({"id":1,"op":"journal"})", false, companion::Refusal::UnknownOp},
        {R"({"id":1,"op":"place","instance":1,"visible":true})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"place","instance":1,"rect":[1,1,1,1]})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"place","instance":1,"rect":{"x":1,"y":1,"width":1,"height":1},"visible":1})", false,
         companion::Refusal::Malformed},
        {R"({"id":1,"op":"input","instance":1,"kind":"press","x":1,"y":1})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"input","instance":1,"x":1,"y":1})", false, companion::Refusal::Malformed},
        {R"({"id":1,"op":"embed","picture":"page","fps":60,"unknown":[[1]]})", true, {}},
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

// A field left out takes what the list of request kinds gives it.
TEST(CompanionPolicyTest, FieldsLeftOutTakeTheirFallbacks) {
    companion::Request request;
    companion::ParseFailure failure;
    ASSERT_TRUE(companion::parseRequest(R"({"id":1,"op":"embed"})", false, &request, &failure)) << failure.message;
    EXPECT_EQ(400, request.width);
    EXPECT_EQ(300, request.height);
    EXPECT_EQ(companion::kDefaultPictureFps, request.fps);
    EXPECT_EQ(companion::PictureMode::Window, request.picture);
    EXPECT_TRUE(request.params.empty());
    ASSERT_TRUE(companion::parseRequest(R"({"id":1,"op":"place","instance":1,"rect":{"x":1,"y":2,"width":3,"height":4}})",
                                        false, &request, &failure));
    EXPECT_TRUE(request.visible);
    EXPECT_EQ(2, request.rect.y);
    ASSERT_TRUE(companion::parseRequest(R"({"id":1,"op":"input","instance":1,"kind":"dblclick","x":1,"y":2})", false,
                                        &request, &failure));
    EXPECT_EQ(companion::PointerKind::DoubleClick, request.input.kind);
    EXPECT_EQ(0, request.input.button);
    EXPECT_FALSE(request.input.shift);
    ASSERT_TRUE(companion::parseRequest(R"({"id":1,"op":"journal"})", true, &request, &failure));
    EXPECT_EQ(0, request.from);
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
