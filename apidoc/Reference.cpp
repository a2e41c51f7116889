// docs/page-api.md: the page API reference for web developers.
#include <sstream>

#include "apidoc/HowTo.h"
#include "apidoc/PageApi.h"
#include "res/version.h"

namespace apidoc {

namespace {

const char kGuide[] = R"(## Guide

### Embedding

The plug-in serves the MIME type `@MIME@`. A page embeds it with an `embed` (or `object`) element of
that type; the element is the plug-in object, of the type `VantorPlugin` in
[`types/vantorplug.d.ts`](../types/vantorplug.d.ts). Two embed parameters set the colours of the
video windows' bars and texts at start-up; the properties `VideoWindBarColor` and
`VideoWindTextColor` change them later.

```html
<embed id="video" type="@MIME@" width="800" height="600"
       videowindbarcolor="#203040" videowindtextcolor="#E0E0E0">
<script>
  // @ts-check
  const plugin = /** @type {VantorPlugin} */ (/** @type {unknown} */ (document.getElementById("video")));
</script>
```

The plug-in makes its controls when the browser gives it its window, which happens after the element
is laid out. Calls that need a control fail before that (see each name's "Needs").

### The order of a session

1. Register listeners with `AddEventListener` (they can be registered at any time, also before the
   window exists).
2. Log in with `LoginDeviceEx(address, port, userName, password, mode)`. It answers the control's
   login answer, or -3 when the live-view control is not ready yet. It also hands the login to
   playback and to the analysis object; `LoginDevice` and `LoginDeviceSSL` log in without that.
3. Open live video (`ConnectRealVideo`, `ConnectAllChannle`), steer (`ControlPtz`), talk
   (`ControlTalking`), play back (`PlayBackByRecordFileEx`) or edit analysis rules
   (`AddShape`, ...). The device reports what happens through the events below.
4. Close what is open (`DisConnectRealVideo`, `StopPlayBack`) and log out (`LogoutDevice`).

The plug-in itself keeps no session state: whether a login or a channel is open is the video
system's business, and its answers reach the page unchanged.

### Listeners

One listener per event name: registering another under the same name replaces the first. Names
are compared exactly, case included; an unknown name is accepted and ignored. Listeners are called
on the page's thread, with the values listed under [Events](#events), and their return value is
not used. `ConfigJScript` takes a listener but is never delivered.

### Errors and answers

A call can say no in two ways:

- **It fails.** The plug-in refuses the call and the browser throws in the page. This happens
  when the object the call needs does not exist yet, when there are fewer arguments than the name
  needs, when an argument has another type, when a port is outside 0 to 65535, and when the
  browser has no memory left for a copy of a text. Nothing reaches the video system then.
  Further arguments beyond those a name needs are ignored. The plug-in itself answers only
  "no"; a browser's message does not say why, but the page console (its Error and its
  transcript) and the companion's client (its Error) do, wherever the name's own checks tell:
  ``ConnectRealVideo refused: it takes 2 arguments, 1 given``, ``argument 0 `channel` is a
  string, not a number``, ``argument 1 `port` is 70000, outside 0 to 65535``, "the plug-in has no
  window yet", "the plug-in has no analysis object: ...". There is no refusal for a missing
  login: the call is served, and the video system's answer says no.
- **It is served, and the video system says no.** The result is then the library's own answer:
  `false`, or a number whose meaning is the library's. Names whose result is "always `false`"
  answer `false` even when they were served.

Properties can only be assigned: reading any of them fails. The names are used exactly as
written here, including `ConnectAllChannle`, `SetFuntionInfo`, `setLangUrl` and `lVideoWindNum`.

### Argument types

| Type | What the plug-in takes |
|---|---|
| number | a JavaScript number; a fraction is cut toward zero, and values wrap at 32 bits |
| string | a JavaScript string; a zero character ends it |
| boolean | `true` or `false` only, where a name says so |

Texts go to the video system as UTF-8, except where a name says "ANSI code page": those are
converted to the system's code page, and characters it lacks are replaced.
)";

std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

std::string signatureOf(const ScriptName& name) {
    if (name.property()) {
        return std::string("plugin.") + name.entry->name + " = value";
    }
    const CallRow* row = name.callRow();
    std::string list;
    for (int index = 0; index < name.argumentCount(); ++index) {
        if (index) list += ", ";
        list += name.argumentName(index);
    }
    return std::string("plugin.") + name.entry->name + "(" + list + ")" + " → " +
           (name.note->takes == HandlerTakes::Listener ? "false" : resultType(row ? row->result : ResultForm::None));
}

// A table cell keeps a '|' of its text only escaped.
std::string cellText(const std::string& text) {
    std::string cell;
    for (char c : text) cell += c == '|' ? std::string("\\|") : std::string(1, c);
    return cell;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (size_t index = 0; index < parts.size(); ++index) text += (index ? separator : "") + parts[index];
    return text;
}

std::string argumentsCell(const ScriptName& name) {
    if (name.argumentCount() == 0) return "none";
    std::vector<std::string> parts;
    const CallRow* row = name.callRow();
    for (int index = 0; index < name.argumentCount(); ++index) {
        const std::string type = name.note->takes == HandlerTakes::Listener ? (index ? "function" : "string")
                                                                               : scriptType(row->kinds[index]);
        parts.push_back("`" + name.argumentName(index) + "`: " + cellText(type));
    }
    return joined(parts, ", ");
}

std::string resultCell(const ScriptName& name) {
    if (name.property()) return "—";
    const CallRow* row = name.callRow();
    return std::string("`") + (name.note->takes == HandlerTakes::Listener
                                   ? "false"
                                   : resultType(row ? row->result : ResultForm::None)) +
           "`";
}

void section(std::ostringstream& out, const ScriptName& name) {
    out << "### " << name.entry->name << "\n\n";
    out << "`" << signatureOf(name) << "` — " << (name.property() ? "property, assigned only" : "method")
        << ", row " << name.row << "\n\n";
    if (name.note->does) out << name.note->does << "\n\n";

    if (name.argumentCount() > 0) {
        out << "| # | " << (name.property() ? "Value" : "Argument") << " | Meaning | Type | Taken as |\n"
            << "|---|---|---|---|---|\n";
        const CallRow* row = name.callRow();
        for (int index = 0; index < name.argumentCount(); ++index) {
            out << "| " << index << " | `" << name.argumentName(index) << "` | " << cellText(name.argumentMeaning(index))
                << " | ";
            if (name.note->takes == HandlerTakes::Listener) {
                out << (index ? "function | called with the event's values (see [Events](#events))"
                              : "string | an event name (see [Events](#events)), compared exactly");
            } else {
                out << cellText(scriptType(row->kinds[index])) << " | " << argumentText(name, index);
            }
            out << " |\n";
        }
        out << "\n";
    } else if (!name.property()) {
        out << "Takes no argument; any given are ignored.\n\n";
    }

    if (!name.property()) out << "- **Result:** " << resultText(name) << "\n";
    const std::string needs = needsText(name);
    out << "- **Needs:** " << (needs.empty() ? "nothing." : needs) << "\n";
    if (name.note->withoutTarget) {
        out << "- **Without the " << targetName(name.callRow()->target) << ":** answers " << name.note->withoutTarget
            << ".\n";
    }
    const std::vector<std::string> reasons = failures(name);
    if (name.property()) {
        out << "- **Fails when:** " << (reasons.empty() ? "" : joined(reasons, "; ") + "; ")
            << "the property is read.\n";
    } else {
        out << "- **Fails when:** " << (reasons.empty() ? "never." : joined(reasons, "; ") + ".") << "\n";
    }
    out << "\n";
}

const char* valueText(EventValue value) {
    switch (value) {
        case EventValue::Number: return "number";
        case EventValue::ConvertedText: return "string (from the system's ANSI code page)";
        case EventValue::StoredText: return "string (the bytes as the library wrote them)";
    }
    return "";
}

}  // namespace

std::string renderReference(const PageApi& api) {
    std::ostringstream out;
    out << "# vantorplug page API\n\n";
    out << "<!-- Generated by apidoc from the module's method and event tables: do not edit. After a change to\n"
           "     a table, run `cmake --build build --target update-page-api` and commit the result. -->\n\n";
    out << "What page script can do with the plug-in object: every script name with what it takes, what it\n"
           "answers, what it needs and when it fails, and every event with what its listener receives. The\n"
           "same names are declared for TypeScript and editors in "
           "[`types/vantorplug.d.ts`](../types/vantorplug.d.ts).\n\n";
    out << kHowTo << "\n";
    out << replaced(kGuide, "@MIME@", VANTOR_MIME_TYPE) << "\n";

    out << "## Script names\n\n";
    out << "| Row | Name | Kind | Arguments | Result |\n|---|---|---|---|---|\n";
    for (const ScriptName& name : api.names) {
        out << "| " << name.row << " | [`" << name.entry->name << "`](#" << anchorOf(name.entry->name) << ") | "
            << (name.property() ? "property" : "method") << " | " << argumentsCell(name) << " | "
            << resultCell(name) << " |\n";
    }
    out << "\n";
    for (const ScriptName& name : api.names) section(out, name);

    out << "## Events\n\n";
    out << "Register a listener with `plugin.AddEventListener(eventName, listener)`. The listener receives\n"
           "these values, in this order; the plug-in passes them on as the video system reports them.\n\n";
    out << "| Event | When | Listener receives |\n|---|---|---|\n";
    for (const PageEvent& event : api.events) {
        out << "| `" << event.name << "` | " << cellText(event.note->does) << " | ";
        if (!event.delivered) {
            out << "never called: the listener is stored, but no report delivers this event";
        } else if (event.values.empty()) {
            out << "no value";
        } else {
            std::vector<std::string> parts;
            for (size_t index = 0; index < event.values.size(); ++index) {
                const Meaning& value = event.note->values[index];
                parts.push_back(std::to_string(index) + " `" + value.name + "`: " + valueText(event.values[index]) +
                                ", " + cellText(value.text()));
            }
            out << joined(parts, "<br>");
        }
        out << " |\n";
    }
    return out.str();
}

}  // namespace apidoc
