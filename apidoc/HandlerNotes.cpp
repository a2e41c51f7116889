// The notes of every method-table row and event, expanded from the list of page names.
#include "apidoc/HandlerNotes.h"

#include "events/EventValues.h"
#include "script/DataRows.h"

namespace apidoc {

// Each entry of `codes` ends in "; ", so "0 logged out; 1 logged in; " loses its last two
// characters and follows the meaning after a colon. A meaning with no listed numbers has null
// `codes` and is returned as it stands.
std::string Meaning::text() const {
    std::string text = meaning;
    if (!codes) return text;
    std::string list = codes;
    if (list.size() >= 2) list.resize(list.size() - 2);  // the last "; "
    return text + ": " + list;
}

namespace {

// Kept at namespace scope because a note stores only its `c_str()` pointer; the string must
// outlive the notes and never change.
const std::string kLoginWithoutControl = "the number " + std::to_string(kLoginWithoutControlAnswer) +
                                         ", at once and whatever the arguments";

// An argument list arrives in parentheses so that its commas don't split the macro call; written
// in front of one, this strips them and leaves plain initializers.
#define VANTOR_UNPARENTHESIZED(...) __VA_ARGS__
#define VANTOR_ARG(name, meaning) Meaning{name, meaning}
#define VANTOR_VALUE(name, meaning) Meaning{name, meaning}
#define VANTOR_CODE_TEXT(enumerator, number, meaning) #number " " meaning "; "
#define VANTOR_CODED(name, meaning, CODES) Meaning{name, meaning, CODES(VANTOR_CODE_TEXT)}
#define VANTOR_TAKES_OwnRow HandlerTakes::Row
#define VANTOR_TAKES_Nothing HandlerTakes::Nothing
#define VANTOR_TAKES_Listener HandlerTakes::Listener
// Only OwnRow pastes a `Call` name, so a handler that takes nothing or a listener needs no data
// row to exist.
#define VANTOR_ROW_OF_OwnRow(Name) &Name##Call
#define VANTOR_ROW_OF_Nothing(Name) nullptr
#define VANTOR_ROW_OF_Listener(Name) nullptr

std::vector<HandlerNote> makeHandlerNotes() {
#define VANTOR_ROW(Name, Kind, does, arguments)                                                   \
    {#Name, &Plugin::forward<Name##Call>, HandlerTakes::Row, &Name##Call, does,                    \
     {VANTOR_UNPARENTHESIZED arguments}, nullptr},
#define VANTOR_HANDLED(Name, Kind, handler, takes, does, arguments)                               \
    {#Name, &Plugin::handler, VANTOR_TAKES_##takes, VANTOR_ROW_OF_##takes(Name), does,             \
     {VANTOR_UNPARENTHESIZED arguments}, nullptr},
    std::vector<HandlerNote> notes = {
#include "script/PageNameList.h"
    };
    // Matched by handler, not by page name, so whichever row is served by this handler gets the
    // text.
    for (HandlerNote& note : notes) {
        if (note.handler == &Plugin::LoginDeviceEx) note.withoutTarget = kLoginWithoutControl.c_str();
    }
    return notes;
}

std::vector<EventNote> makeEventNotes() {
#define VANTOR_EVENT(Name, does, values) {#Name, does, {VANTOR_UNPARENTHESIZED values}},
    return {
#include "script/PageNameList.h"
    };
}

}  // namespace

// Built on the first call and constant afterwards, so the note pointers that the page API keeps
// stay valid.
const std::vector<HandlerNote>& handlerNotes() {
    static const std::vector<HandlerNote> notes = makeHandlerNotes();
    return notes;
}

const std::vector<EventNote>& eventNotes() {
    static const std::vector<EventNote> notes = makeEventNotes();
    return notes;
}

}  // namespace apidoc
