// Parses and checks a page's request, and writes the replies and events of the wire protocol.
#include "vantorhost/companion/link/Protocol.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "vantorhost/companion/link/RequestSlots.h"
#include "vantorhost/core/Variants.h"

namespace companion {

using nlohmann::json;

// Without a default label, a compiler can warn about a new Refusal that has no code here. The
// return at the end is for values outside the enum.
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

// Thrown by refuse() and turned into a ParseFailure by parseRequest(). It is no std::exception, so
// a function that can refuse may only be called beneath parseRequest().
struct Refused {
    Refusal refusal;
    std::string message;
};

// Since this never returns, callers use it as the end of a branch or a switch case, with no return
// or break after it.
[[noreturn]] void refuse(const std::string& message, Refusal refusal = Refusal::Malformed) {
    throw Refused{refusal, message};
}

// Numbers that JSON cannot write (NaN, the infinities, -0) travel as {"number": "<text>"}.
bool specialNumber(const json& value, double* number) {
    // False means the object has another shape, and wireValue() goes on to try it as a listener.
    // Once the shape fits, a bad content is refused here: {"number": 5} fails because 5 is not a
    // text.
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

// So 3.0 becomes Int32 3, while 0.5, 2147483648 and -0 stay Double.
WireValue numberValue(double number) {
    WireValue value;
    // As a browser maps page numbers: exactly an int32 and not -0 is Int32, all else Double.
    if (std::isfinite(number) && number >= -2147483648.0 && number <= 2147483647.0 &&
        std::trunc(number) == number && !(number == 0 && std::signbit(number))) {
        value.kind = WireValue::Kind::Int32;
        // The range test has to come before this cast, as converting a double outside the int32
        // range is undefined behaviour.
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
            // Integers pass through double as page numbers do, so those beyond 2^53 may be
            // rounded: 9007199254740993 becomes 9007199254740992.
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
                // An unsigned value too big for int64 has turned negative by now, so it fails the
                // lower bound: 18446744073709551615 reads as -1.
                if (number < 1 || number > std::numeric_limits<int32_t>::max()) refuse("a listener number is 1 or more");
                value.kind = WireValue::Kind::Listener;
                value.listener = static_cast<int32_t>(number);
                return value;
            }
            refuse("an argument object is {\"listener\": N} or {\"number\": text}");
        default: refuse("an argument is null, a boolean, a number, a text or a listener");
    }
}

// Both bounds are inclusive. `high` must be below the largest int64, because high + 1 stands for
// "too large" further down.
int64_t integerField(const json& request, const char* name, int64_t low, int64_t high) {
    if (!request.contains(name)) refuse(std::string("the request needs \"") + name + "\"");
    const json& field = request[name];
    // The test is on how the number was written: 5 passes, but 5.0 is parsed as a float and
    // refused.
    if (!field.is_number_integer()) refuse(std::string("\"") + name + "\" is an integer");
    // An unsigned value above `high` is replaced by high + 1, which the range test then refuses.
    // Read directly, 18446744073709551615 would become -1 and pass wherever `low` allows
    // negatives.
    const int64_t value = field.is_number_unsigned() && field.get<uint64_t>() > static_cast<uint64_t>(high)
                              ? high + 1
                              : field.get<int64_t>();
    if (value < low || value > high) refuse(std::string("\"") + name + "\" is out of range");
    return value;
}

std::string textField(const json& request, const char* name) {
    // The presence test comes first because operator[] on a const json object is undefined for a
    // key that does not exist.
    if (!request.contains(name) || !request[name].is_string()) refuse(std::string("\"") + name + "\" is a text");
    return request[name].get<std::string>();
}

const RequestKind& kindOf(const std::string& name, bool diagnostics) {
    const RequestKind* kind = requestKindNamed(name.c_str());
    // A diagnostics operation asked for without diagnostics gets the same refusal as a name that
    // does not exist.
    if (!kind || (kind->access == Access::Diagnostics && !diagnostics)) refuse("unknown operation", Refusal::UnknownOp);
    return *kind;
}

std::string inQuotes(const std::string& name) {
    return "\"" + name + "\"";
}

// "\"kind\" is \"down\", \"up\" or \"move\"": the names of a choice as a refusal says them.
std::string choiceRefusal(const std::string& name, const FieldRule& rule) {
    std::string text = inQuotes(name) + " is ";
    // The names are indexed by the value itself, not by its distance from `low`, so the table
    // needs an entry at each index from low to high.
    for (int64_t i = rule.low; i <= rule.high; ++i) {
        if (i > rule.low) text += i == rule.high ? " or " : ", ";
        text += inQuotes(rule.names[i]);
    }
    return text;
}

// One field of the request into its member, as its rule says; a field left out gets the rule's
// fallback, a required one left out is refused.
void readField(const json& message, const RequestKind& kind, const FieldRule& rule, const FieldSlot& slot) {
    std::string name = rule.wire;
    const json* within = &message;
    // A wire name with a dot reaches one level down: "a.b" is the member "b" of the object "a".
    // The group must be there even when the field inside it is optional. From here on `name` is
    // the inner name, which the refusals quote.
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        const std::string group = name.substr(0, dot);
        if (!message.contains(group) || !message[group].is_object()) refuse(inQuotes(kind.wire) + " needs " + inQuotes(group));
        within = &message[group];
        name = name.substr(dot + 1);
    }
    const json& object = *within;
    const bool present = object.contains(name);
    switch (rule.form) {
        case FieldForm::End: return;
        case FieldForm::Instance:
        case FieldForm::Integer:
            // A required field left out still goes to integerField(), which refuses it by name.
            // The fallback is stored as it is, without the range test.
            slot.setInteger(present || rule.required ? integerField(object, name.c_str(), rule.low, rule.high) : rule.fallback);
            return;
        case FieldForm::Text:
            slot.as<std::string>() = present || rule.required ? textField(object, name.c_str()) : std::string();
            return;
        case FieldForm::Flag:
            if (!present) {
                slot.setInteger(rule.fallback);
            } else if (object[name].is_boolean()) {
                slot.setInteger(object[name].get<bool>() ? 1 : 0);
            } else {
                refuse(inQuotes(name) + " is true or false");
            }
            return;
        case FieldForm::Choice: {
            if (!present && !rule.required) {
                slot.setInteger(rule.fallback);
                return;
            }
            const std::string text = textField(object, name.c_str());
            // The match is exact, upper and lower case included, and the slot gets the index: with
            // the names "down", "up" and "move" from 0, "move" is stored as 2.
            for (int64_t i = rule.low; i <= rule.high; ++i) {
                if (text == rule.names[i]) {
                    slot.setInteger(i);
                    return;
                }
            }
            refuse(choiceRefusal(name, rule));
        }
        case FieldForm::Value:
            // This form has no fallback, so the field must be present. An explicit null counts as
            // present and becomes a Null value.
            if (!present) refuse(inQuotes(kind.wire) + " needs " + inQuotes(name));
            slot.as<WireValue>() = wireValue(object[name]);
            return;
        case FieldForm::Values: {
            std::vector<WireValue>& values = slot.as<std::vector<WireValue>>();
            values.clear();
            if (!present) return;
            const json& list = object[name];
            // For the list forms `high` is the largest count, not the largest value. It is tested
            // before any element is converted, and a list left out stays empty.
            if (!list.is_array() || list.size() > static_cast<size_t>(rule.high)) {
                refuse(inQuotes(name) + " is an array of at most " + std::to_string(rule.high) + " values");
            }
            for (const json& item : list) values.push_back(wireValue(item));
            return;
        }
        case FieldForm::Texts: {
            auto& texts = slot.as<std::vector<std::pair<std::string, std::string>>>();
            texts.clear();
            if (!present) return;
            const json& map = object[name];
            if (!map.is_object() || map.size() > static_cast<size_t>(rule.high)) {
                refuse(inQuotes(name) + " is an object of at most " + std::to_string(rule.high) + " texts");
            }
            // A json object keeps its keys sorted, so the texts come out in order of name, not as
            // the page wrote them. An empty name is refused, an empty text is not.
            for (auto item = map.begin(); item != map.end(); ++item) {
                if (item.key().empty() || !item.value().is_string()) refuse("each of " + inQuotes(name) + " has a name and a text");
                texts.emplace_back(item.key(), item.value().get<std::string>());
            }
            return;
        }
    }
}

// The operation has to be known before the other fields, as its kind holds the rules to read them
// by. Members that no rule names are ignored.
void readRequest(const json& message, bool diagnostics, Request* request) {
    if (!message.is_object()) refuse("a request is a JSON object");
    request->id = integerField(message, "id", 0, kMostRequestId);
    const RequestKind& kind = kindOf(textField(message, "op"), diagnostics);
    request->op = kind.op;
    const SlotOf* slots = requestSlots(kind.op);
    // The slots run parallel to the kind's fields: slots[i] gives the place in the request for
    // fields[i]. Both tables must keep the same order, and the End entry stops the loop.
    for (size_t i = 0; kind.fields[i].form != FieldForm::End; ++i) readField(message, kind, kind.fields[i], slots[i](*request));
}

// The way back from wireValue() for plain values: special numbers take the same {"number": text}
// form. Types without a case here, such as void and objects, become null.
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
            // The text is taken by its length, not up to a zero byte, and a null pointer gives an
            // empty text.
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

// The refusals and JSON errors thrown while reading end here as a false result with `failure`
// filled in. `request` may then be partly filled and is not to be used.
bool parseRequest(const std::string& frame, bool diagnostics, Request* request, ParseFailure* failure) {
    *request = Request{};
    // Stays -1 until an id has been read; idJson() writes such an id as null.
    int64_t seenId = -1;
    try {
        // A depth limit: deep nesting would otherwise run the parser off its stack.
        json::parser_callback_t depthLimit = [](int depth, json::parse_event_t, json&) {
            // Runs during the parse, so the refusal leaves json::parse midway, before any id was
            // read. It goes to the Refused handler, as it is no json::exception.
            if (depth > kMaxNesting) refuse("the request is nested too deeply");
            return true;
        };
        const json message = json::parse(frame, depthLimit);
        // The id is picked out before the request is checked, so that a later refusal, such as an
        // unknown operation, can still be matched to its request by the page.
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
    // A void result leaves "result" out altogether, while a null result is written as "result":
    // null, so the page can tell them apart.
    if (result.type != NPVariantType_Void) reply["result"] = resultJson(result);
    return written(reply);
}

std::string instanceReply(int64_t id, int64_t instance) {
    return written(json{{"id", idJson(id)}, {"ok", true}, {"result", {{"instance", instance}}}});
}

std::string textReply(int64_t id, const std::string& rawJsonObject) {
    json reply{{"id", idJson(id)}, {"ok", true}};
    // The text must be valid JSON: parse() throws otherwise, and nothing here catches it. Parsing
    // it nests it as an object instead of a quoted string.
    reply["result"] = json::parse(rawJsonObject);
    return written(reply);
}

std::string errorReply(int64_t id, Refusal refusal, const std::string& message) {
    return written(json{{"id", idJson(id)}, {"ok", false}, {"error", {{"code", refusalCode(refusal)}, {"message", message}}}});
}

std::string eventFrame(int64_t instance, int32_t listener, const NPVariant* args, uint32_t count) {
    json list = json::array();
    // A null `args` gives an empty list, whatever `count` says.
    for (uint32_t i = 0; args && i < count; ++i) list.push_back(resultJson(args[i]));
    return written(json{{"event", "listener"}, {"instance", instance}, {"listener", listener}, {"args", list}});
}

// The events are frames already written as JSON, so they are joined as text without being parsed
// again, in the order given.
std::string eventBatch(const std::vector<const std::string*>& events) {
    // The 16 covers the 13 characters around the list, and each event adds one for its comma. Two
    // events of 10 bytes reserve 38 and need 34, so the loop appends without reallocating.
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
    // `reason` becomes the name of the event itself, not a field beside it.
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
        // A Listener has no plain variant and comes out as void here, so a caller has to deal with
        // that kind itself.
        default: return vantorhost::voidValue();
    }
}

}  // namespace companion
