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

void writeEventTypes(std::ostringstream& out, const PageApi& api, const char* keyword, const char* keyTypeDoc) {
    out << "/** The listener of each event, by event name. */\n";
    out << keyword << "interface VantorPluginEvents {\n";
    for (const PageEvent& event : api.events) {
        if (!event.delivered) out << "    /** Stored, but never called. */\n";
        out << "    " << event.name << ": " << listenerType(event) << ";\n";
    }
    out << "}\n\n";
    if (keyTypeDoc) out << "/** " << keyTypeDoc << " */\n";
    out << keyword << "type VantorPluginEventName = keyof VantorPluginEvents;\n\n";
}

void writeListenerOverloads(std::ostringstream& out, const PageApi& api, const std::string& method,
                            const char* result) {
    for (const PageEvent& event : api.events) {
        out << "    " << method << "(eventName: \"" << event.name << "\", listener: " << listenerType(event)
            << "): " << result << ";\n";
    }
}

}  // namespace apidoc
