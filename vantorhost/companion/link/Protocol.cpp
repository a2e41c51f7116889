// Parses and checks a page's request, and writes the replies and events of the wire protocol.
#include "vantorhost/companion/link/Protocol.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "vantorhost/core/Variants.h"

namespace companion {

using nlohmann::json;

const char* refusalCode(Refusal refusal) {
    switch (refusal) {
        case Refusal::TooLarge: return "too-large";
        case Refusal::Binary: return "binary";
        case Refusal::Malformed: return "malformed";
        case Refusal::UnknownOp: return "unknown-op";
        case Refusal::UnknownInstance: return "unknown-instance";
        case Refusal::UnknownName: return "unknown-name";
        case Refusal::FalseAnswer: return "false-answer";
        case Refusal::EmbedRefused: return "embed-refused";
        case Refusal::NoSlot: return "no-slot";
        case Refusal::Busy: return "busy";
        case Refusal::PathRefused: return "path-refused";
        case Refusal::Crash: return "crash";
        case Refusal::Hang: return "hang";
        case Refusal::PictureTooLarge: return "picture-too-large";
        case Refusal::NoPicture: return "no-picture";
    }
    return "malformed";
}

namespace {

struct Refused {
    Refusal refusal;
    std::string message;
};

[[noreturn]] void refuse(const std::string& message, Refusal refusal = Refusal::Malformed) {
    throw Refused{refusal, message};
}

// Numbers that JSON cannot write (NaN, the infinities, -0) travel as {"number": "<text>"}.
bool specialNumber(const json& value, double* number) {
    if (!value.is_object() || value.size() != 1 || !value.contains("number")) return false;
    const json& text = value["number"];
    if (!text.is_string()) refuse("a special number is one of \"NaN\", \"Infinity\", \"-Infinity\", \"-0\"");
    const std::string& name = text.get_ref<const std::string&>();
    if (name == "NaN") {
        *number = std::numeric_limits<double>::quiet_NaN();
    } else if (name == "Infinity") {
        *number = std::numeric_limits<double>::infinity();
    } else if (name == "-Infinity") {
        *number = -std::numeric_limits<double>::infinity();
    } else if (name == "-0") {
        *number = -0.0;
    } else {
        refuse("a special number is one of \"NaN\", \"Infinity\", \"-Infinity\", \"-0\"");
    }
    return true;
}

WireValue numberValue(double number) {
    WireValue value;
    // As a browser maps page numbers: exactly an int32 and not -0 is Int32, all else Double.
    if (std::isfinite(number) && number >= -2147483648.0 && number <= 2147483647.0 &&
        std::trunc(number) == number && !(number == 0 && std::signbit(number))) {
        value.kind = WireValue::Kind::Int32;
        value.integer = static_cast<int32_t>(number);
    } else {
        value.kind = WireValue::Kind::Double;
        value.number = number;
    }
    return value;
}

WireValue wireValue(const json& item) {
    WireValue value;
    double special = 0;
    switch (item.type()) {
        case json::value_t::null: value.kind = WireValue::Kind::Null; return value;
        case json::value_t::boolean:
            value.kind = WireValue::Kind::Bool;
            value.boolean = item.get<bool>();
            return value;
        case json::value_t::number_integer: {
            const int64_t integer = item.get<int64_t>();
            return numberValue(static_cast<double>(integer));
        }
        case json::value_t::number_unsigned: return numberValue(static_cast<double>(item.get<uint64_t>()));
        case json::value_t::number_float: return numberValue(item.get<double>());
        case json::value_t::string:
            value.kind = WireValue::Kind::String;
            value.text = item.get<std::string>();
            return value;
        case json::value_t::object:
            if (specialNumber(item, &special)) return numberValue(special);
            if (item.size() == 1 && item.contains("listener") && item["listener"].is_number_integer()) {
                const int64_t number = item["listener"].get<int64_t>();
                if (number < 1 || number > std::numeric_limits<int32_t>::max()) refuse("a listener number is 1 or more");
                value.kind = WireValue::Kind::Listener;
                value.listener = static_cast<int32_t>(number);
                return value;
            }
            refuse("an argument object is {\"listener\": N} or {\"number\": text}");
        default: refuse("an argument is null, a boolean, a number, a text or a listener");
    }
}

int64_t integerField(const json& request, const char* name, int64_t low, int64_t high) {
    if (!request.contains(name)) refuse(std::string("the request needs \"") + name + "\"");
    const json& field = request[name];
    if (!field.is_number_integer()) refuse(std::string("\"") + name + "\" is an integer");
    const int64_t value = field.is_number_unsigned() && field.get<uint64_t>() > static_cast<uint64_t>(high)
                              ? high + 1
                              : field.get<int64_t>();
    if (value < low || value > high) refuse(std::string("\"") + name + "\" is out of range");
    return value;
}

std::string textField(const json& request, const char* name) {
    if (!request.contains(name) || !request[name].is_string()) refuse(std::string("\"") + name + "\" is a text");
    return request[name].get<std::string>();
}

Op opOf(const std::string& name, bool diagnostics) {
    if (name == "ping") return Op::Ping;
    if (name == "embed") return Op::Embed;
    if (name == "call") return Op::Call;
    if (name == "set") return Op::Set;
    if (name == "place") return Op::Place;
    if (name == "destroy") return Op::Destroy;
    if (name == "drawn") return Op::Drawn;
    if (name == "input") return Op::Input;
    if (diagnostics && name == "books") return Op::Books;
    if (diagnostics && name == "notify") return Op::Notify;
    if (diagnostics && name == "fault") return Op::Fault;
    if (diagnostics && name == "journal") return Op::Journal;
    refuse("unknown operation", Refusal::UnknownOp);
}

void readEmbed(const json& message, Request* request) {
    if (message.contains("params")) {
        const json& params = message["params"];
        if (!params.is_object() || params.size() > kMaxParams) refuse("\"params\" is an object of at most 32 texts");
        for (auto item = params.begin(); item != params.end(); ++item) {
            if (item.key().empty() || !item.value().is_string()) refuse("each embed parameter has a name and a text");
            request->params.emplace_back(item.key(), item.value().get<std::string>());
        }
    }
    if (message.contains("width")) request->width = static_cast<int>(integerField(message, "width", 1, kMaxWindowSide));
    if (message.contains("height")) request->height = static_cast<int>(integerField(message, "height", 1, kMaxWindowSide));
    if (message.contains("picture")) {
        const std::string picture = textField(message, "picture");
        if (picture == "page") {
            request->picture = PictureMode::Page;
        } else if (picture != "window") {
            refuse("\"picture\" is \"window\" or \"page\"");
        }
    }
    if (message.contains("fps")) request->fps = static_cast<int>(integerField(message, "fps", 1, kMaxPictureFps));
}

struct InputKindName {
    const char* name;
    PointerInput::Kind kind;
};
const InputKindName kInputKinds[] = {
    {"down", PointerInput::Kind::Down},     {"up", PointerInput::Kind::Up},
    {"move", PointerInput::Kind::Move},     {"dblclick", PointerInput::Kind::DoubleClick},
    {"wheel", PointerInput::Kind::Wheel},   {"contextmenu", PointerInput::Kind::ContextMenu},
};

bool flag(const json& message, const char* name) {
    if (!message.contains(name)) return false;
    if (!message[name].is_boolean()) refuse(std::string("\"") + name + "\" is true or false");
    return message[name].get<bool>();
}

void readInput(const json& message, Request* request) {
    PointerInput& input = request->input;
    const std::string kind = textField(message, "kind");
    bool known = false;
    for (const InputKindName& entry : kInputKinds) {
        if (kind == entry.name) {
            input.kind = entry.kind;
            known = true;
        }
    }
    if (!known) refuse("\"kind\" is down, up, move, dblclick, wheel or contextmenu");
    // A drag may leave the picture on any side by up to its own size.
    input.x = static_cast<int>(integerField(message, "x", -kMaxWindowSide, 2 * kMaxWindowSide));
    input.y = static_cast<int>(integerField(message, "y", -kMaxWindowSide, 2 * kMaxWindowSide));
    if (message.contains("button")) input.button = static_cast<int>(integerField(message, "button", 0, 2));
    if (message.contains("buttons")) input.buttons = static_cast<int>(integerField(message, "buttons", 0, 7));
    if (message.contains("delta")) input.delta = static_cast<int>(integerField(message, "delta", -kMaxWheelDelta, kMaxWheelDelta));
    input.shift = flag(message, "shift");
    input.control = flag(message, "ctrl");
}

void readPlace(const json& message, Request* request) {
    if (!message.contains("rect") || !message["rect"].is_object()) refuse("\"place\" needs \"rect\"");
    const json& rect = message["rect"];
    request->rect.x = static_cast<int>(integerField(rect, "x", -1000000, 1000000));
    request->rect.y = static_cast<int>(integerField(rect, "y", -1000000, 1000000));
    request->rect.width = static_cast<int>(integerField(rect, "width", 0, kMaxWindowSide));
    request->rect.height = static_cast<int>(integerField(rect, "height", 0, kMaxWindowSide));
    if (message.contains("visible")) {
        if (!message["visible"].is_boolean()) refuse("\"visible\" is true or false");
        request->visible = message["visible"].get<bool>();
    }
}

void readRequest(const json& message, bool diagnostics, Request* request) {
    if (!message.is_object()) refuse("a request is a JSON object");
    request->id = integerField(message, "id", 0, (int64_t{1} << 53) - 1);
    request->op = opOf(textField(message, "op"), diagnostics);
    switch (request->op) {
        case Op::Ping:
        case Op::Books: return;
        case Op::Journal:
            request->count = message.contains("from") ? static_cast<int>(integerField(message, "from", 0, 1 << 30)) : 0;
            return;
        case Op::Embed: readEmbed(message, request); return;
        case Op::Call: {
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            request->name = textField(message, "method");
            if (message.contains("args")) {
                const json& args = message["args"];
                if (!args.is_array() || args.size() > kMaxArguments) refuse("\"args\" is an array of at most 16 values");
                for (const json& item : args) request->args.push_back(wireValue(item));
            }
            return;
        }
        case Op::Set:
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            request->name = textField(message, "name");
            if (!message.contains("value")) refuse("\"set\" needs \"value\"");
            request->value = wireValue(message["value"]);
            return;
        case Op::Place:
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            readPlace(message, request);
            return;
        case Op::Destroy:
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            return;
        case Op::Notify:
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            request->count = static_cast<int>(integerField(message, "count", 1, 100000));
            return;
        case Op::Fault:
            request->fault = textField(message, "fault");
            if (message.contains("method")) request->name = textField(message, "method");
            return;
        case Op::Drawn:
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            request->sequence = static_cast<uint32_t>(integerField(message, "sequence", 0, 0xFFFFFFFFll));
            return;
        case Op::Input:
            request->instance = integerField(message, "instance", 1, std::numeric_limits<int32_t>::max());
            readInput(message, request);
            return;
    }
}

json resultJson(const NPVariant& value) {
    switch (value.type) {
        case NPVariantType_Bool: return value.value.boolValue;
        case NPVariantType_Int32: return value.value.intValue;
        case NPVariantType_Double: {
            const double number = value.value.doubleValue;
            if (std::isnan(number)) return json{{"number", "NaN"}};
            if (std::isinf(number)) return json{{"number", number > 0 ? "Infinity" : "-Infinity"}};
            if (number == 0 && std::signbit(number)) return json{{"number", "-0"}};
            return number;
        }
        case NPVariantType_String: {
            const NPString& text = value.value.stringValue;
            return text.UTF8Characters ? std::string(text.UTF8Characters, text.UTF8Length) : std::string();
        }
        default: return nullptr;
    }
}

// Texts from the plug-in need not be valid UTF-8: such bytes are replaced, never a failure.
std::string written(const json& frame) {
    return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

json idJson(int64_t id) {
    return id < 0 ? json(nullptr) : json(id);
}

}  // namespace

bool parseRequest(const std::string& frame, bool diagnostics, Request* request, ParseFailure* failure) {
    *request = Request{};
    int64_t seenId = -1;
    try {
        // A depth limit: deep nesting would otherwise run the parser off its stack.
        json::parser_callback_t depthLimit = [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxNesting) refuse("the request is nested too deeply");
            return true;
        };
        const json message = json::parse(frame, depthLimit);
        if (message.is_object() && message.contains("id") && message["id"].is_number_integer() &&
            message["id"].get<int64_t>() >= 0) {
            seenId = message["id"].get<int64_t>();
        }
        readRequest(message, diagnostics, request);
        return true;
    } catch (const Refused& refused) {
        *failure = ParseFailure{refused.refusal, refused.message, seenId};
    } catch (const json::exception&) {
        *failure = ParseFailure{Refusal::Malformed, "the frame is not valid JSON", seenId};
    }
    return false;
}

std::string okReply(int64_t id) {
    return written(json{{"id", idJson(id)}, {"ok", true}});
}

std::string valueReply(int64_t id, const NPVariant& result) {
    json reply{{"id", idJson(id)}, {"ok", true}};
    if (result.type != NPVariantType_Void) reply["result"] = resultJson(result);
    return written(reply);
}

std::string instanceReply(int64_t id, int64_t instance) {
    return written(json{{"id", idJson(id)}, {"ok", true}, {"result", {{"instance", instance}}}});
}

std::string textReply(int64_t id, const std::string& rawJsonObject) {
    json reply{{"id", idJson(id)}, {"ok", true}};
    reply["result"] = json::parse(rawJsonObject);
    return written(reply);
}

std::string errorReply(int64_t id, Refusal refusal, const std::string& message) {
    return written(json{{"id", idJson(id)}, {"ok", false}, {"error", {{"code", refusalCode(refusal)}, {"message", message}}}});
}

std::string eventFrame(int64_t instance, int32_t listener, const NPVariant* args, uint32_t count) {
    json list = json::array();
    for (uint32_t i = 0; args && i < count; ++i) list.push_back(resultJson(args[i]));
    return written(json{{"event", "listener"}, {"instance", instance}, {"listener", listener}, {"args", list}});
}

std::string eventBatch(const std::vector<const std::string*>& events) {
    size_t bytes = 16;
    for (const std::string* event : events) bytes += event->size() + 1;
    std::string batch = "{\"events\":[";
    batch.reserve(bytes);
    for (size_t i = 0; i < events.size(); ++i) {
        if (i) batch += ',';
        batch += *events[i];
    }
    return batch + "]}";
}

std::string endedEvent(const char* reason, const std::vector<int64_t>& instances, unsigned long exitCode) {
    return written(json{{"event", reason}, {"instances", instances}, {"code", exitCode}});
}

std::string slowEvent(int64_t instance, int seconds) {
    return written(json{{"event", "slow"}, {"instance", instance}, {"seconds", seconds}});
}

NPVariant toVariant(const WireValue& value) {
    switch (value.kind) {
        case WireValue::Kind::Null: return vantorhost::nullValue();
        case WireValue::Kind::Bool: return vantorhost::boolValue(value.boolean);
        case WireValue::Kind::Int32: return vantorhost::intValue(value.integer);
        case WireValue::Kind::Double: return vantorhost::doubleValue(value.number);
        case WireValue::Kind::String:
            return vantorhost::stringValue(value.text.data(), static_cast<uint32_t>(value.text.size()));
        default: return vantorhost::voidValue();
    }
}

}  // namespace companion
