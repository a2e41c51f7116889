// Writes the protocol document's tables of requests and the client's request types from the list.
#include "apidoc/RequestTables.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "apidoc/TypeScriptText.h"
#include "vantorhost/companion/link/RequestKinds.h"

namespace apidoc {

namespace {

using companion::Access;
using companion::FieldForm;
using companion::FieldRule;
using companion::RequestKind;

const char kRequestsMarker[] = "<!-- requests: made by apidoc from vantorhost/companion/link/RequestKindList.h -->";
const char kDiagnosticMarker[] =
    "<!-- diagnostic requests: made by apidoc from vantorhost/companion/link/RequestKindList.h -->";
const char kEndMarker[] = "<!-- end of requests -->";

// A bound as the list writes it, when it names a constant: where the number lives.
std::string boundName(const char* written) {
    if (!written) return std::string();
    const std::string text = written;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == 'k' && std::isupper(static_cast<unsigned char>(text[i + 1])) && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
            return text;
        }
    }
    return std::string();
}

std::string withName(long long number, const char* written) {
    const std::string name = boundName(written);
    return std::to_string(number) + (name.empty() ? std::string() : " (`" + name + "`)");
}

std::string choices(const FieldRule& rule) {
    std::string text;
    for (int64_t i = rule.low; i <= rule.high; ++i) {
        if (i > rule.low) text += i == rule.high ? " or " : ", ";
        text += std::string("`\"") + rule.names[i] + "\"`";
    }
    return text;
}

// What a field takes, its bounds and what it is left out as.
std::string fieldForm(const FieldRule& rule) {
    const long long low = static_cast<long long>(rule.low), high = static_cast<long long>(rule.high);
    switch (rule.form) {
        case FieldForm::Instance:
        case FieldForm::Integer: {
            std::string text = "an integer, " + withName(low, rule.lowName) + " to " + withName(high, rule.highName);
            if (!rule.required) text += ", default " + std::to_string(static_cast<long long>(rule.fallback));
            return text;
        }
        case FieldForm::Text: return rule.required ? "a text" : "a text, may be left out";
        case FieldForm::Flag: return std::string("true or false, default ") + (rule.fallback ? "true" : "false");
        case FieldForm::Choice:
            return choices(rule) + (rule.required ? std::string() : std::string(", default `\"") + rule.names[rule.fallback] + "\"`");
        case FieldForm::Value: return "a value";
        case FieldForm::Values: return "an array of values, at most " + withName(high, rule.highName);
        case FieldForm::Texts: return "an object of texts, at most " + withName(high, rule.highName);
        case FieldForm::End: break;
    }
    return std::string();
}

std::string fieldsCell(const RequestKind& kind) {
    if (kind.fields[0].form == FieldForm::End) return "–";
    std::string cell;
    for (const FieldRule* rule = kind.fields; rule->form != FieldForm::End; ++rule) {
        if (!cell.empty()) cell += "<br>";
        cell += std::string("`") + rule->wire + "`: " + rule->meaning + "; " + fieldForm(*rule);
    }
    return cell;
}

const char* sideCell(const RequestKind& kind) {
    switch (kind.side) {
        case companion::Side::Network: return "the front's network thread";
        case companion::Side::Front: return "the front, with every plug-in process";
        case companion::Side::Worker:
            return kind.lane == companion::Lane::Input ? "the page's plug-in process (input lane)" : "the page's plug-in process";
    }
    return "";
}

std::string requestTable(Access access) {
    std::ostringstream out;
    out << "| `op` | fields | what it does | served by | result of a successful reply |\n";
    out << "|---|---|---|---|---|\n";
    for (const RequestKind& kind : companion::kRequestKinds) {
        if (kind.access != access) continue;
        out << "| `" << kind.wire << "` | " << fieldsCell(kind) << " | " << kind.does << " | " << sideCell(kind) << " | "
            << kind.result << " |\n";
    }
    return out.str();
}

bool splice(std::string* document, const char* marker, const std::string& table, std::string* error) {
    const size_t begin = document->find(marker);
    if (begin == std::string::npos) {
        *error = std::string("docs/bridge-protocol.md has no line ") + marker;
        return false;
    }
    const size_t from = begin + std::string(marker).size();
    const size_t end = document->find(kEndMarker, from);
    if (end == std::string::npos) {
        *error = std::string("docs/bridge-protocol.md has no ") + kEndMarker + " after " + marker;
        return false;
    }
    document->replace(from, end - from, "\n" + table);
    return true;
}

// The TypeScript type of a field.
std::string scriptType(const FieldRule& rule) {
    switch (rule.form) {
        case FieldForm::Instance:
        case FieldForm::Integer: return "number";
        case FieldForm::Text: return "string";
        case FieldForm::Flag: return "boolean";
        case FieldForm::Choice: {
            std::string type;
            for (int64_t i = rule.low; i <= rule.high; ++i) type += std::string(i > rule.low ? " | '" : "'") + rule.names[i] + "'";
            return type;
        }
        case FieldForm::Value: return "BridgeValue";
        case FieldForm::Values: return "BridgeValue[]";
        case FieldForm::Texts: return "Record<string, string>";
        case FieldForm::End: break;
    }
    return "never";
}

std::string sentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

void writeField(std::ostringstream& out, const FieldRule& rule, const std::string& name, const char* indent) {
    writeDocComment(out, {sentence(rule.meaning) + ": " + fieldForm(rule) + "."}, indent);
    out << indent << name << (rule.required ? ": " : "?: ") << scriptType(rule) << ";\n";
}

}  // namespace

std::string withRequestTables(const std::string& document, std::string* error) {
    std::string text = document;
    if (!splice(&text, kRequestsMarker, requestTable(Access::Page), error) ||
        !splice(&text, kDiagnosticMarker, requestTable(Access::Diagnostics), error)) {
        return std::string();
    }
    return text;
}

std::string renderRequestDeclarations() {
    std::ostringstream out;
    writeDocComment(out,
                    {"A value as a request carries it (docs/bridge-protocol.md#values): the numbers JSON cannot write as "
                     "`{number}`, a function of the page as the page's own number for it."},
                    "");
    out << "export type BridgeValue = null | boolean | number | string | { number: 'NaN' | 'Infinity' | '-Infinity' | '-0' }\n"
           "    | { listener: number };\n";
    std::string all;
    for (const RequestKind& kind : companion::kRequestKinds) {
        if (kind.access != Access::Page) continue;
        const std::string name = std::string(kind.name) + "Request";
        all += (all.empty() ? "" : " | ") + name;
        out << "\n";
        writeDocComment(out, {std::string("`") + kind.wire + "`: " + kind.does, std::string("Its reply's result: ") + kind.result + "."},
                        "");
        out << "export interface " << name << " {\n";
        out << "    /** Repeated by the reply: an integer, 0 to " << companion::kMostRequestId << " (`kMostRequestId`). */\n";
        out << "    id: number;\n";
        out << "    op: '" << kind.wire << "';\n";
        std::string group;
        for (const FieldRule* rule = kind.fields; rule->form != FieldForm::End; ++rule) {
            const std::string wire = rule->wire;
            const size_t dot = wire.find('.');
            const std::string within = dot == std::string::npos ? std::string() : wire.substr(0, dot);
            if (within != group) {
                if (!group.empty()) out << "    };\n";
                if (!within.empty()) out << "    " << within << ": {\n";
                group = within;
            }
            if (group.empty()) {
                writeField(out, *rule, wire, "    ");
            } else {
                writeField(out, *rule, wire.substr(dot + 1), "        ");
            }
        }
        if (!group.empty()) out << "    };\n";
        out << "}\n";
    }
    out << "\n/** Every request the bridge sends the companion, one JSON object each (docs/bridge-protocol.md#requests). */\n";
    out << "export type BridgeRequest = " << all << ";\n";
    return out.str();
}

}  // namespace apidoc
