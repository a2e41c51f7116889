// The page API as the module's own tables define it: every script name of the
// method table with its handler's note, and every event with the values its
// listener receives. The reference and the type declarations are both made
// from this one description.
#pragma once

#include <string>
#include <vector>

#include "apidoc/HandlerNotes.h"
#include "events/EventArguments.h"
#include "events/EventNames.h"
#include "script/MethodTable.h"

namespace apidoc {

struct ScriptName {
    int row;                   // position in the method table
    const MethodEntry* entry;  // name, kind, handler
    const HandlerNote* note;
    bool property() const { return entry->kind == MethodKindWritable; }
    const CallRow* callRow() const { return note->takes == HandlerTakes::Row ? note->row : nullptr; }
    int argumentCount() const;
    // The argument's name from the list of page names, and `value` for the one
    // value assigned to a property.
    std::string argumentName(int index) const;
    // What the argument means, in one line.
    std::string argumentMeaning(int index) const;
};

enum class EventValue { Number, ConvertedText, StoredText };

struct PageEvent {
    EventId id;
    const char* name;
    const EventNote* note;
    bool delivered;                  // false: a listener is stored but never called
    std::vector<EventValue> values;  // what the listener receives, in order
};

struct PageApi {
    std::vector<ScriptName> names;
    std::vector<PageEvent> events;
};

// Fails, saying what, when the list of page names and the tables disagree: a
// row, an argument or an event value without its line.
bool describePageApi(PageApi* api, std::string* error);

// What the page writes for an argument of this kind, in TypeScript.
const char* scriptType(ArgKind kind);
// What the page receives for this result form, in TypeScript.
const char* resultType(ResultForm form);
const char* scriptType(EventValue value);

// ---- Wording shared by the reference and the declarations ----
// The object the row's calls go to, as the page knows it ("live-view control").
const char* targetName(CallTarget target);
// What must exist before the name serves: one sentence, or empty.
std::string needsText(const ScriptName& name);
// What the page receives when the call is served: one sentence.
std::string resultText(const ScriptName& name);
// How argument `index` of the name is taken.
const char* argumentText(const ScriptName& name, int index);
// Every way the call fails (the browser then throws), in the order checked.
std::vector<std::string> failures(const ScriptName& name);
// The TypeScript parameter list of a name, or of an event's listener.
std::string parameterList(const ScriptName& name);
std::string listenerType(const PageEvent& event);
// The reference's anchor of a script name (its heading in lower case).
std::string anchorOf(const std::string& name);

// The whole reference, and the whole declaration file.
std::string renderReference(const PageApi& api);
std::string renderDeclarations(const PageApi& api);

}  // namespace apidoc
