// The companion's wire protocol: one JSON object per text frame. A page's
// requests carry an id that the reply repeats; events are pushed without one.
// Parsing checks everything a request may carry before anything acts on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/npapi.h"
#include "vantorhost/companion/link/RequestKinds.h"

namespace companion {

// The bounds of a request's fields are beside their kinds, in link/RequestKindList.h.
constexpr size_t kMessageCap = 64 * 1024;  // bytes of one text frame
constexpr int kMaxNesting = 8;             // JSON depth of one request

// What a reply's "error.code" says.
enum class Refusal {
    TooLarge,         // "too-large"
    Binary,           // "binary"
    Malformed,        // "malformed": not JSON, not an object, or a field of the wrong form
    UnknownOp,        // "unknown-op"
    UnknownInstance,  // "unknown-instance": none such on this connection
    UnknownName,      // "unknown-name": the plug-in has no such method or writable property
    FalseAnswer,      // "false-answer": the plug-in answered the call false
    EmbedRefused,     // "embed-refused": the plug-in refused the instance
    NoSlot,           // "no-slot": the page's cap of instances, or all of the module's slots, taken
    Busy,             // "busy": too many requests of this connection are waiting
    PathRefused,      // "path-refused": a file or folder path outside the allowed folders, or of a refused form
    Crash,            // "crash": the page's plug-in process ended before it answered
    Hang,             // "hang": the page's plug-in process was ended, its call had not returned
    PictureTooLarge,  // "picture-too-large": a picture in the page larger than the virtual screen
    NoPicture,        // "no-picture": a picture request for an instance whose picture is not in the page
};
const char* refusalCode(Refusal refusal);

// A script value as it travels: the console's mapping of page values.
struct WireValue {
    enum class Kind { Void, Null, Bool, Int32, Double, String, Listener } kind = Kind::Void;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;
    std::string text;
    int32_t listener = 0;  // the page's own number for a listener function
};

// A pointer event on the page's canvas, in the picture's pixels.
struct PointerInput {
    using Kind = PointerKind;
    Kind kind = Kind::Move;
    int x = 0, y = 0;
    int button = 0;   // 0 left, 1 middle, 2 right (as the page's events number them)
    int buttons = 0;  // held: 1 left, 2 right, 4 middle
    bool shift = false, control = false;
    int delta = 0;    // the wheel's turn, 120 a notch, positive away from the user
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A request as it was read, with the fields of its kind (link/RequestKindList.h names the members).
struct Request {
    int64_t id = -1;  // -1 while the frame has not shown one
    Op op = Op::Ping;
    int64_t instance = 0;  // of an embed: the number the front gave it
    std::string name;  // method of "call", property of "set"
    std::vector<WireValue> args;
    WireValue value;
    std::vector<std::pair<std::string, std::string>> params;
    int width = 400, height = 300;  // "embed"
    Rect rect;                      // "place"
    bool visible = true;            // "place"
    int count = 1;                  // "notify"
    int from = 0;                   // "journal": the first line wanted
    PictureMode picture = PictureMode::Window;  // "embed"
    int fps = kDefaultPictureFps;               // "embed"
    uint32_t sequence = 0;                      // "drawn": the newest frame the page drew
    PointerInput input;                         // "input"
    std::string fault;              // "fault": what the page's plug-in process is to do wrong
};

struct ParseFailure {
    Refusal refusal = Refusal::Malformed;
    std::string message;
    int64_t id = -1;  // the request's id when it could be read
};

// `diagnostics` admits the operations that tests and benchmarks use.
bool parseRequest(const std::string& frame, bool diagnostics, Request* request, ParseFailure* failure);

// ---- Frames the companion sends ----
std::string okReply(int64_t id);
std::string valueReply(int64_t id, const NPVariant& result);
std::string instanceReply(int64_t id, int64_t instance);
std::string textReply(int64_t id, const std::string& rawJsonObject);  // {"id":..,"ok":true,"result":<object>}
std::string errorReply(int64_t id, Refusal refusal, const std::string& message);
std::string eventFrame(int64_t instance, int32_t listener, const NPVariant* args, uint32_t count);
// Events that queued up together for one page, in one frame: {"events":[<event>,...]}.
std::string eventBatch(const std::vector<const std::string*>& events);

// The page's plug-in process ended: `reason` is "crash" or "hang", with the instances it held
// and its exit code.
std::string endedEvent(const char* reason, const std::vector<int64_t>& instances, unsigned long exitCode);
// A call of `instance` has not returned for `seconds`.
std::string slowEvent(int64_t instance, int seconds);

// The NPVariant that a wire value stands for; strings point into `value`.
// Listener values are left to the caller (the listener object is its own).
NPVariant toVariant(const WireValue& value);

}  // namespace companion
