// The typed frames the front hands a plug-in process: every kind it serves comes back as it was
// read from the page, and a frame cut short, too long, of no kind or past a bound is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "vantorhost/companion/link/Protocol.h"
#include "vantorhost/companion/link/RequestFrames.h"

namespace companion {
namespace {

// Checks the binary frames between the front and a plug-in process from both ends. For the good
// path, a JSON sample goes through parseRequest, encodeRequest and decodeRequest, and expectSame
// compares what was sent with what came back. For the bad path, Bytes builds frames by hand, each
// with one thing wrong, and decodeRequest must refuse them and say why. The samples serve twice:
// whole in the round trip, then cut at every length.
Request parsed(const std::string& json) {
    Request request;
    ParseFailure failure;
    EXPECT_TRUE(parseRequest(json, true, &request, &failure)) << json << ": " << failure.message;
    return request;
}

bool sameValue(const WireValue& a, const WireValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case WireValue::Kind::Bool: return a.boolean == b.boolean;
        case WireValue::Kind::Int32: return a.integer == b.integer;
        // The bytes are compared because == would call NaN different from itself and -0 equal to
        // 0; the samples carry both, and the sign of zero must survive.
        case WireValue::Kind::Double: return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
        case WireValue::Kind::String: return a.text == b.text;
        case WireValue::Kind::Listener: return a.listener == b.listener;
        // Null and Void land here: the kind is all there is to compare.
        default: return true;
    }
}

bool sameValues(const std::vector<WireValue>& a, const std::vector<WireValue>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i])) return false;
    }
    return true;
}

// Every member a kind may fill.
void expectSame(const Request& sent, const Request& got, const std::string& what) {
    // Members that a kind does not carry are compared as well, so decoding must leave them as
    // parsing left them. Nothing stops at the first difference, so a failure lists each member
    // that differs for the sample in what.
    EXPECT_EQ(sent.op, got.op) << what;
    EXPECT_EQ(sent.id, got.id) << what;
    EXPECT_EQ(sent.instance, got.instance) << what;
    EXPECT_EQ(sent.name, got.name) << what;
    EXPECT_TRUE(sameValues(sent.args, got.args)) << what;
    EXPECT_TRUE(sameValue(sent.value, got.value)) << what;
    EXPECT_EQ(sent.params, got.params) << what;
    EXPECT_EQ(sent.width, got.width) << what;
    EXPECT_EQ(sent.height, got.height) << what;
    EXPECT_EQ(sent.rect.x, got.rect.x) << what;
    EXPECT_EQ(sent.rect.y, got.rect.y) << what;
    EXPECT_EQ(sent.rect.width, got.rect.width) << what;
    EXPECT_EQ(sent.rect.height, got.rect.height) << what;
    EXPECT_EQ(sent.visible, got.visible) << what;
    EXPECT_EQ(sent.count, got.count) << what;
    EXPECT_EQ(sent.from, got.from) << what;
    EXPECT_EQ(sent.picture, got.picture) << what;
    EXPECT_EQ(sent.fps, got.fps) << what;
    EXPECT_EQ(sent.sequence, got.sequence) << what;
    EXPECT_EQ(sent.input.kind, got.input.kind) << what;
    EXPECT_EQ(sent.input.x, got.input.x) << what;
    EXPECT_EQ(sent.input.y, got.input.y) << what;
    EXPECT_EQ(sent.input.button, got.input.button) << what;
    EXPECT_EQ(sent.input.buttons, got.input.buttons) << what;
    EXPECT_EQ(sent.input.shift, got.input.shift) << what;
    EXPECT_EQ(sent.input.control, got.input.control) << what;
    EXPECT_EQ(sent.input.delta, got.input.delta) << what;
    EXPECT_EQ(sent.fault, got.fault) << what;
}

// Requests of every kind a plug-in process serves, at the ends of their bounds and with their fields
// left out.
const char* const kSamples[] = {
    R"({"id":9007199254740991,"op":"embed","params":{"a":"1","é":""},"width":16384,"height":1,"picture":"page","fps":60})",
    R"({"id":0,"op":"embed"})",
    R"({"id":2,"op":"call","instance":2147483647,"method":"LoginDevice",)"
    R"("args":[null,true,false,-2147483648,2147483647,0.5,{"number":"NaN"},{"number":"-0"},"tëxt","",{"listener":7}]})",
    R"({"id":3,"op":"call","instance":1,"method":""})",
    R"({"id":4,"op":"set","instance":5,"name":"lVideoWindNum","value":{"number":"-Infinity"}})",
    R"({"id":5,"op":"place","instance":5,"rect":{"x":-1000000,"y":1000000,"width":0,"height":16384},"visible":false})",
    R"({"id":6,"op":"destroy","instance":5})",
    R"({"id":7,"op":"drawn","instance":5,"sequence":4294967295})",
    R"({"id":8,"op":"input","instance":5,"kind":"wheel","x":-16384,"y":32768,"button":2,"buttons":7,"delta":-1200,)"
    R"("shift":true,"ctrl":true})",
    R"({"id":9,"op":"input","instance":5,"kind":"contextmenu","x":0,"y":0})",
    R"({"id":10,"op":"notify","instance":5,"count":100000})",
    R"({"id":11,"op":"journal","from":1073741824})",
    R"({"id":12,"op":"journal"})",
    R"({"id":13,"op":"fault","fault":"hang","method":"Open"})",
};

TEST(RequestFramesTest, EveryKindAPluginProcessServesComesBackAsItWasRead) {
    std::set<Op> seen;
    for (const char* json : kSamples) {
        Request sent = parsed(json);
        // The page's JSON names no instance for an embed, so one is filled in before encoding and
        // its return is checked with the rest.
        if (sent.op == Op::Embed) sent.instance = 1001;  // the number the front gives it
        seen.insert(sent.op);
        Request got;
        std::string why;
        ASSERT_TRUE(decodeRequest(encodeRequest(sent), true, &got, &why)) << json << ": " << why;
        expectSame(sent, got, json);
    }
    for (const RequestKind& kind : kRequestKinds) {
        if (kind.side == Side::Worker) {
            // A kind added for the plug-in process fails here until kSamples has a request for it.
            EXPECT_TRUE(seen.count(kind.op)) << kind.wire << " has no sample here";
        } else {
            // What the front serves itself never reaches a plug-in process.
            Request request = parsed(std::string(R"({"id":1,"op":")") + kind.wire + "\"}");
            // The refusal is asked of the decoder with diagnostics on, so that switch cannot be
            // the cause.
            Request got;
            std::string why;
            EXPECT_FALSE(decodeRequest(encodeRequest(request), true, &got, &why)) << kind.wire;
        }
    }
}

// A frame written byte by byte, little-endian.
struct Bytes {
    std::string out;
    // Writes the low bytes of value, lowest first: 300 in 8 bytes is 2C 01 and six zeros. Bits
    // that do not fit are dropped. It returns the builder itself, so calls chain in the order of
    // the fields.
    Bytes& number(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    // Every request starts with these 17 bytes: the kind in 1, the id in 8 and the instance in 8.
    // The case cut to 16 is therefore one byte short.
    Bytes& head(Op op, uint64_t id, uint64_t instance) { return number(static_cast<uint64_t>(op), 1).number(id, 8).number(instance, 8); }
    // A length in 4 bytes, then the bytes without a terminator: "Open" takes 8 in all.
    Bytes& text(const std::string& value) {
        number(value.size(), 4);
        out += value;
        return *this;
    }
};

TEST(RequestFramesTest, AFrameThatIsNotExactlyOneRequestWithinItsBoundsIsRefused) {
    // The argument count is written but no arguments: call(0) is complete, while call(1) promises
    // one that the caller has to append.
    const auto call = [](uint64_t args) { return Bytes().head(Op::Call, 1, 2).text("Open").number(args, 4); };
    // The first number after the head is the count of params, none here; height is fixed at 300
    // and the picture mode takes a single byte. A negative width is passed as its two's complement
    // bit pattern in 8 bytes.
    const auto embed = [](uint64_t width, uint64_t picture, uint64_t fps) {
        return Bytes().head(Op::Embed, 1, 3).number(0, 4).number(width, 8).number(300, 8).number(picture, 1).number(fps, 8);
    };
    // A rectangle at 0, 0 of size 1 by 1, then the visible flag as one byte.
    const auto place = [](uint64_t visible) {
        return Bytes().head(Op::Place, 1, 2).number(0, 8).number(0, 8).number(1, 8).number(1, 8).number(visible, 1);
    };
    // The ones that are read, so that each refusal below is of the one thing changed.
    ASSERT_TRUE([&] {
        // Read with diagnostics off, which shows that these three kinds do not depend on it.
        Request request;
        std::string why;
        return decodeRequest(call(0).out, false, &request, &why) && decodeRequest(embed(400, 1, 25).out, false, &request, &why) &&
               decodeRequest(place(1).out, false, &request, &why);
    }());
    // Counts and lengths are the announced ones, and some rows follow them with less than they
    // promise. The row past kMaxArguments supplies every announced Null as its one kind byte, so
    // the bound and not a short frame is what refuses it.
    const struct {
        const char* what;
        std::string frame;
        bool diagnostics;
    } cases[] = {
        {"empty", "", true},
        {"a head cut short", Bytes().head(Op::Destroy, 1, 2).out.substr(0, 16), true},
        {"a kind past the last", Bytes().head(static_cast<Op>(kRequestKindCount), 1, 2).out, true},
        {"the kind 255", Bytes().number(255, 1).number(1, 8).number(2, 8).out, true},
        {"a kind the front serves", Bytes().head(Op::Ping, 1, 0).out, true},
        {"a diagnostic kind without diagnostics", Bytes().head(Op::Journal, 1, 0).number(0, 8).out, false},
        {"an id past 2^53 - 1", Bytes().head(Op::Destroy, uint64_t{1} << 53, 2).out, true},
        {"an instance of 0", Bytes().head(Op::Destroy, 1, 0).out, true},
        {"an instance past its bound", Bytes().head(Op::Destroy, 1, uint64_t{1} << 31).out, true},
        {"a byte more than the request", Bytes().head(Op::Destroy, 1, 2).number(0, 1).out, true},
        {"a text longer than the frame", Bytes().head(Op::Call, 1, 2).number(5, 4).out + "Open", true},
        {"a text length of 2^32 - 1", Bytes().head(Op::Call, 1, 2).number(0xFFFFFFFF, 4).out, true},
        {"more arguments than the bound",
         call(kMaxArguments + 1).out + std::string(kMaxArguments + 1, static_cast<char>(WireValue::Kind::Null)), true},
        {"2^32 - 1 arguments", call(0xFFFFFFFF).out, true},
        {"an argument announced, none there", call(1).out, true},
        {"an argument of no kind", call(1).number(99, 1).out, true},
        {"a Void argument", call(1).number(static_cast<uint64_t>(WireValue::Kind::Void), 1).out, true},
        {"a Bool of 2", call(1).number(static_cast<uint64_t>(WireValue::Kind::Bool), 1).number(2, 1).out, true},
        {"a Double cut short", call(1).number(static_cast<uint64_t>(WireValue::Kind::Double), 1).number(0, 4).out, true},
        {"a listener of 0", call(1).number(static_cast<uint64_t>(WireValue::Kind::Listener), 1).number(0, 4).out, true},
        {"a width of 0", embed(0, 1, 25).out, true},
        {"a width past its bound", embed(kMaxWindowSide + 1, 1, 25).out, true},
        {"a negative width", embed(static_cast<uint64_t>(-1), 1, 25).out, true},
        {"a picture mode past the last", embed(400, 2, 25).out, true},
        {"fps past its bound", embed(400, 1, kMaxPictureFps + 1).out, true},
        {"a flag of 2", place(2).out, true},
        {"more params than the bound", Bytes().head(Op::Embed, 1, 3).number(kMaxParams + 1, 4).out, true},
        {"a param without a name",
         Bytes().head(Op::Embed, 1, 3).number(1, 4).text("").text("x").number(400, 8).number(300, 8).number(0, 1).number(25, 8).out,
         true},
    };
    for (const auto& entry : cases) {
        // Made anew for each case, so an explanation left by the previous refusal cannot pass for
        // this one's.
        Request request;
        std::string why;
        EXPECT_FALSE(decodeRequest(entry.frame, entry.diagnostics, &request, &why)) << entry.what;
        EXPECT_FALSE(why.empty()) << entry.what;
    }
}

// Cut anywhere, a frame of every kind is refused: no field reads past the end.
TEST(RequestFramesTest, EveryFrameCutShortAnywhereIsRefused) {
    for (const char* json : kSamples) {
        const std::string frame = encodeRequest(parsed(json));
        // Stops one byte short of the whole frame. A destroy frame is 17 bytes, so it is cut to
        // each length from 0 to 16; no shorter piece may pass as a request with fields left out.
        for (size_t length = 0; length < frame.size(); ++length) {
            Request request;
            std::string why;
            EXPECT_FALSE(decodeRequest(frame.substr(0, length), true, &request, &why)) << json << " cut to " << length;
        }
    }
}

}  // namespace
}  // namespace companion
