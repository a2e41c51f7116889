// The pieces both TypeScript declaration files write alike: doc comments, listener interfaces, name maps.
#include "apidoc/TypeScriptText.h"

namespace apidoc {

void writeDocComment(std::ostringstream& out, const std::vector<std::string>& lines, const char* indent) {
    if (lines.empty()) return;
    if (lines.size() == 1) {
        out << indent << "/** " << lines[0] << " */\n";
        return;
    }
    out << indent << "/**\n";
    for (const std::string& line : lines) out << indent << " * " << line << "\n";
    out << indent << " */\n";
}

std::string listenerInterfaceName(const PageEvent& event) {
    return std::string("Vantor") + event.name + "Listener";
}

void writeNameMaps(std::ostringstream& out, const PageApi& api, const char* keyword, const char* keyTypeDoc) {
    for (const PageEvent& event : api.events) {
        out << "/** The listener of `" << event.name << "`" << (event.delivered ? "" : " (stored, but never called)")
            << ". */\n";
        std::string call = listenerType(event);
        // An interface's call signature needs a colon where a function type has an arrow: "(a:
        // number) => void" becomes "(a: number): void". The 8 is the length of " => void"; a
        // listener type without that text would make replace throw.
        call.replace(call.rfind(" => void"), 8, ": void");
        out << keyword << "interface " << listenerInterfaceName(event) << " { " << call << " }\n";
    }
    out << "\n/** The listener of each event, by event name. */\n";
    out << keyword << "interface VantorPluginEvents {\n";
    for (const PageEvent& event : api.events) {
        out << "    " << event.name << ": " << listenerInterfaceName(event) << ";\n";
    }
    out << "}\n\n";
    if (keyTypeDoc) out << "/** " << keyTypeDoc << " */\n";
    out << keyword << "type VantorPluginEventName = keyof VantorPluginEvents;\n\n";

    out << "/** The value each write-only property takes, by property name. */\n";
    out << keyword << "interface VantorPluginProperties {\n";
    for (const ScriptName& name : api.names) {
        if (!name.property()) continue;
        out << "    " << name.entry->name << ": " << scriptType(name.callRow()->kinds[0]) << ";\n";
    }
    out << "}\n\n";
}

void writeListenerSignature(std::ostringstream& out, const std::string& method, const char* result) {
    out << "    " << method << "<E extends VantorPluginEventName>(eventName: E, listener: VantorPluginEvents[E]): "
        << result << ";\n";
}

}  // namespace apidoc
