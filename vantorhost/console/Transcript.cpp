// The transcript: each call and its answer, each event, each object's life and device report, one line each.
#include "vantorhost/console/Transcript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vantorhost/console/ControlJournal.h"
#include "vantorhost/console/Output.h"
#include "vantorhost/console/ValuePrinter.h"
#include "vantorhost/console/PageObjects.h"
#include "vantorhost/console/PluginObjects.h"
#include "vantorhost/core/Secrets.h"

namespace console::transcript {

namespace {

bool enabled = true;
bool showJournal = false;

// Instance 2 gives "#2 "; 0 stands for no instance and gives nothing.
std::string prefix(int instance) {
    return instance ? "#" + std::to_string(instance) + " " : std::string();
}

// 3.0 arrives as "3" and leaves as "3.0", while 2.5 and 1e+21 already show a point or an exponent.
// NaN and the infinities get no suffix.
std::string doubleText(double number) {
    std::string shown = numberText(number);
    // A Double always shows as one, so that 3.0 is not read as the Int32 3.
    if (std::isfinite(number) && shown.find_first_of(".e") == std::string::npos) shown += ".0";
    return shown;
}

std::string argumentList(const char* method, const NPVariant* args, uint32_t count) {
    std::string shown;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) shown += ", ";
        // The mask is decided by position before the value is formatted. A null method, which
        // event passes, has no name to look up.
        shown += method && isSecret(method, i) ? "***" : value(args[i]);
    }
    return shown;
}

void print(const std::string& text) {
    // Returns before the journal is asked, so switching the transcript off also stops the reading
    // of new entries.
    if (!enabled) return;
    // The line and its journal entries go out in one write, which keeps them together.
    std::string lines = "  " + text + "\n";
    if (showJournal) {
        for (const std::string& entry : newJournalLines()) lines += "      control  " + entry + "\n";
    }
    output::write(stdout, lines);
}

// A registration answers nothing: its Bool false is the value every call's
// result holds before the plug-in writes one.
bool leavesPresetResult(const char* method) {
    return method && std::strcmp(method, "AddEventListener") == 0;
}

// A listener registered by the page is named after its event in the transcript.
void nameRegisteredListener(int instance, const char* method, const NPVariant* args, uint32_t count) {
    // A null method passes this test, so calling the object itself with a string and an object
    // counts as a registration too.
    if (method && std::strcmp(method, "AddEventListener") != 0) return;
    if (count < 2 || args[0].type != NPVariantType_String || args[1].type != NPVariantType_Object) return;
    const NPString& name = args[0].value.stringValue;
    // strnlen stops at the first zero byte and at UTF8Length, since an NPString need not be
    // terminated. Event "Ready" on instance 1 gives "#1 Ready".
    nameListener(args[1].value.objectValue,
                 prefix(instance) + std::string(name.UTF8Characters, strnlen(name.UTF8Characters, name.UTF8Length)));
}

}  // namespace

void setEnabled(bool on) {
    enabled = on;
}

void setShowJournal(bool show) {
    showJournal = show;
    if (show) newJournalLines();  // what happened before is not news
}

void line(const std::string& text) {
    print(text);
}

// A refusal's words in the transcript: why, where that is known.
static std::string refused(const std::string& refusal) {
    return refusal.empty() ? "answered false" : "refused: " + refusal;
}

void call(int instance, const char* method, const NPVariant* args, uint32_t count, const NPVariant* result,
          const std::string& refusal) {
    const std::string callee = method ? method : "(call of the object)";
    std::string answer = result ? value(*result) : refused(refusal);
    if (result && leavesPresetResult(method)) answer += " (no result)";
    print(prefix(instance) + callee + "(" + argumentList(method, args, count) + ") -> " + answer);
    // A refused registration names nothing, and the line above is printed before the name is set.
    if (result) nameRegisteredListener(instance, method, args, count);
}

void get(int instance, const std::string& name, const NPVariant* result) {
    print(prefix(instance) + name + " -> " + (result ? value(*result) : "answered false"));
}

// A served write shows no arrow; a refused one ends in "-> refused: ..." or, with no reason known,
// "-> answered false".
void set(int instance, const std::string& name, const NPVariant& assigned, bool served, const std::string& refusal) {
    print(prefix(instance) + name + " = " + value(assigned) + (served ? "" : " -> " + refused(refusal)));
}

void event(const std::string& listener, const NPVariant* args, uint32_t count) {
    print("event " + listener + "(" + argumentList(nullptr, args, count) + ")");
}

std::string value(const NPVariant& shown) {
    switch (shown.type) {
        case NPVariantType_Void: return "undefined";
        case NPVariantType_Null: return "null";
        case NPVariantType_Bool: return shown.value.boolValue ? "true" : "false";
        case NPVariantType_Int32: return std::to_string(shown.value.intValue);
        case NPVariantType_Double: return doubleText(shown.value.doubleValue);
        case NPVariantType_String:
            // A string without characters shows as "", whatever length it carries.
            return quoted(shown.value.stringValue.UTF8Characters ? shown.value.stringValue.UTF8Characters : "",
                          shown.value.stringValue.UTF8Characters ? shown.value.stringValue.UTF8Length : 0);
        case NPVariantType_Object: {
            // The page's own objects are asked first, then the plug-in's; an object neither side
            // can name shows as [object].
            std::string name = pageObjectName(shown.value.objectValue);
            if (name.empty()) name = pluginObjectName(shown.value.objectValue);
            return name.empty() ? "[object]" : name;
        }
    }
    // Reached by a type outside the enumeration: type 9 shows as "[value of type 9]".
    return "[value of type " + std::to_string(static_cast<int>(shown.type)) + "]";
}

bool isSecret(const char* method, uint32_t index) {
    return vantorhost::isSecretArgument(method, index);
}

}  // namespace console::transcript
