// The page API read from the module's own tables: script names with their notes, events with their values.
#include "apidoc/PageApi.h"

#include "events/EventTable.h"
#include "events/RegionChanged.h"

namespace apidoc {

// A listener registration has no data row, so its two arguments, name and function, are counted
// here. A handler that reads nothing has a null row and counts 0.
int ScriptName::argumentCount() const {
    if (note->takes == HandlerTakes::Listener) return 2;
    const CallRow* row = callRow();
    return row ? row->needs : 0;
}

// The property test comes first, so the name given in the list is not used for an assigned value.
// Otherwise `index` must be below the note's argument count, which describePageApi compares with
// argumentCount().
std::string ScriptName::argumentName(int index) const {
    if (property()) return "value";
    return note->arguments[index].name;
}

std::string ScriptName::argumentMeaning(int index) const {
    return note->arguments[index].text();
}

namespace {

// Both 32-bit and 16-bit integers and floats reach the listener as numbers. Stored and field text
// share the result after the switch.
EventValue valueOf(ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::Int32:
        case ArgumentKind::Int16:
        case ArgumentKind::Float: return EventValue::Number;
        case ArgumentKind::ConvertedText: return EventValue::ConvertedText;
        case ArgumentKind::StoredText:
        case ArgumentKind::FieldText: break;
    }
    return EventValue::StoredText;
}

// The values come from the event's table row if it has one. `id` also indexes the names and notes
// directly, so all of these must keep EventId order.
PageEvent describeEvent(EventId id) {
    PageEvent event{id, EventNames[id], &eventNotes()[id], true, {}};
    if (const EventRow* row = findEventRow(id)) {
        for (uint32_t index = 0; index < row->argumentCount; ++index) {
            event.values.push_back(valueOf(row->arguments[index].kind));
        }
    } else if (id == EventRegionChanged) {
        // This event has no table row but is still delivered, with a fixed count of values that
        // are all numbers.
        event.values.assign(kRegionChangedArguments, EventValue::Number);
    } else {
        event.delivered = false;
    }
    return event;
}

}  // namespace

// Gathers every disagreement before failing, so one run reports them all. After a false return
// `api` is still partly filled and must not be rendered: a name whose argument count disagrees is
// in it, and argumentName() would index past its note.
bool describePageApi(PageApi* api, std::string* error) {
    api->names.clear();
    api->events.clear();
    std::vector<std::string> wrong;
    const std::vector<HandlerNote>& notes = handlerNotes();
    for (int row = 0; row < kMethodCount; ++row) {
        const MethodEntry& entry = MethodTable[row];
        // A list shorter than the table gives null here instead of a read past its end, and the
        // row is reported as having no line.
        const HandlerNote* note = row < static_cast<int>(notes.size()) ? &notes[row] : nullptr;
        // Notes pair with rows by position, so a line inserted or moved shows up as a wrong name.
        // Comparing the handler as well catches a line with the right name that describes another
        // function.
        if (!note || std::string(note->name) != entry.name || note->handler != entry.handler) {
            wrong.push_back(std::string("row ") + std::to_string(row) + " " + entry.name + " has no line of its own");
            continue;
        }
        const ScriptName name{row, &entry, note};
        const size_t arguments = static_cast<size_t>(name.argumentCount());
        if (note->arguments.size() != arguments) {
            wrong.push_back(std::string(entry.name) + " takes " + std::to_string(arguments) + " arguments, its line names " +
                            std::to_string(note->arguments.size()));
        }
        api->names.push_back(name);
    }
    for (int id = 0; id < EventCount; ++id) {
        const PageEvent event = describeEvent(static_cast<EventId>(id));
        // An event that is never delivered has no values to compare, so whatever its line names is
        // accepted.
        if (event.delivered && event.note->values.size() != event.values.size()) {
            wrong.push_back(std::string("event ") + event.name + " hands " + std::to_string(event.values.size()) +
                            " values, its line names " + std::to_string(event.note->values.size()));
        }
        api->events.push_back(event);
    }
    if (!wrong.empty()) {
        if (error) {
            error->clear();
            for (const std::string& line : wrong) *error += (error->empty() ? "" : "; ") + line;
        }
        return false;
    }
    return true;
}

const char* scriptType(ArgKind kind) {
    return scriptTypeOf(kind);
}

// `None` becomes the literal type `false`, narrower than `boolean`, because a served call of that
// form has no other answer.
const char* resultType(ResultForm form) {
    switch (form) {
        case ResultForm::None: return "false";
        case ResultForm::Bool: return "boolean";
        case ResultForm::Int32: return "number";
        case ResultForm::String: return "string";
    }
    return "unknown";
}

const char* scriptType(EventValue value) {
    return value == EventValue::Number ? "number" : "string";
}

}  // namespace apidoc

namespace apidoc {

const char* targetName(CallTarget target) {
    switch (target) {
        case CallTarget::Control: return "live-view control";
        case CallTarget::Playback: return "playback control";
        case CallTarget::Analysis: return "analysis object";
    }
    return "object";
}

std::string needsText(const ScriptName& name) {
    const CallRow* row = name.callRow();
    if (!row) return std::string();
    switch (row->target) {
        case CallTarget::Control:
            return "The live-view control, made when the plug-in gets its first window.";
        case CallTarget::Playback:
            return "The playback control, made when the plug-in gets its first window. It plays in the live "
                   "view's window once `LoginDeviceEx` has logged in.";
        case CallTarget::Analysis:
            return "The analysis object, made when the plug-in gets its first window and the video system's "
                   "analysis-settings library is found. `LoginDeviceEx` hooks it to the live view.";
    }
    return std::string();
}

// A name without a data row is treated like the form `None`, so listener registration and handlers
// that read nothing are also described as answering `false`.
std::string resultText(const ScriptName& name) {
    if (name.property()) return "Nothing: the value is assigned.";
    const CallRow* row = name.callRow();
    const ResultForm form = row ? row->result : ResultForm::None;
    switch (form) {
        case ResultForm::None: return "Always `false`, also when the call was served.";
        case ResultForm::Bool: return "`true` when the library answered non-zero, else `false`.";
        case ResultForm::Int32: return "The library's answer, a number.";
        case ResultForm::String: return "The library's text, a string.";
    }
    return std::string();
}

const char* argumentText(const ScriptName& name, int index) {
    const CallRow* row = name.callRow();
    if (!row) return "";
    const ArgKind kind = row->kinds[index];
    // Bit `index` of the mask marks a 16-bit argument, bit 0 being the first. 70000 - 65536 =
    // 4464, and 40000 would arrive as -25536. Other kinds keep their general wording even if their
    // bit is set.
    if (kind == ArgKind::Number && (row->sixteenBitArguments >> index & 1)) {
        return "a number; a fraction is cut toward zero, and only the low 16 bits count, read as signed "
               "(70000 arrives as 4464)";
    }
    return takenAsText(kind);
}

namespace {

// A kind that accepts every type can't be refused for its type, so it adds no such reason.
bool typeChecked(ArgKind kind) {
    return acceptedTypes(kind) != kEveryType;
}

}  // namespace

// The order of the pushes is the order in which the reasons are listed, so a new check belongs at
// its place in the sequence. Listener registration returns early because it has no row to derive
// reasons from.
std::vector<std::string> failures(const ScriptName& name) {
    std::vector<std::string> reasons;
    if (name.note->takes == HandlerTakes::Listener) {
        reasons.push_back("fewer than 2 arguments");
        reasons.push_back("`eventName` is not a string or `listener` is not a function");
        reasons.push_back("the browser has no memory left for a copy of the name");
        return reasons;
    }
    const CallRow* row = name.callRow();
    if (!row) return reasons;
    // A name with a `withoutTarget` text answers that value when its object is absent, so the
    // absence is no failure for it.
    if (!name.note->withoutTarget) reasons.push_back(std::string("the plug-in has no ") + targetName(row->target) + " yet");
    // An assignment always brings its one value, so a property can't have too few.
    if (row->needs > 0 && !name.property()) {
        reasons.push_back("fewer than " + std::to_string(row->needs) + (row->needs == 1 ? " argument" : " arguments"));
    }
    // The flags gather over all arguments first, so a call with three texts still lists the memory
    // reason once.
    bool checked = false;
    bool text = false;
    bool port = false;
    for (int index = 0; index < row->needs; ++index) {
        checked = checked || typeChecked(row->kinds[index]);
        text = text || isTextKind(row->kinds[index]);
        port = port || row->kinds[index] == ArgKind::Port;
    }
    if (checked) reasons.push_back(name.property() ? "the value is of another type" : "an argument is of another type");
    if (port) reasons.push_back("the port is outside 0 to 65535");
    if (text) reasons.push_back("the browser has no memory left for a copy of a text");
    return reasons;
}

// `row` is null for a listener registration, whose count is still 2, so the listener branch must
// come before `row->kinds` is read. For a handler that reads nothing the count is 0 and the list
// stays empty.
std::string parameterList(const ScriptName& name) {
    std::string list;
    const CallRow* row = name.callRow();
    for (int index = 0; index < name.argumentCount(); ++index) {
        if (index) list += ", ";
        list += name.argumentName(index) + ": ";
        if (name.note->takes == HandlerTakes::Listener) {
            list += index == 0 ? "VantorPluginEventName" : "(...values: any[]) => void";
        } else {
            list += scriptType(row->kinds[index]);
        }
    }
    return list;
}

// Names come from the note and types from the table, paired by position; describePageApi has
// checked that both have the same length. An undelivered event gives "() => void".
std::string listenerType(const PageEvent& event) {
    std::string list;
    for (size_t index = 0; index < event.values.size(); ++index) {
        if (index) list += ", ";
        list += std::string(event.note->values[index].name) + ": " + scriptType(event.values[index]);
    }
    return "(" + list + ") => void";
}

// Only A to Z are changed, whatever the locale, so "SetGridNum" gives "setgridnum"; digits and
// other characters pass through.
std::string anchorOf(const std::string& name) {
    std::string anchor;
    for (char c : name) anchor += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return anchor;
}

}  // namespace apidoc
