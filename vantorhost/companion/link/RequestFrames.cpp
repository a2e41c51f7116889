// Writes a request as the typed frame the front hands to a plug-in process, and reads it back there.
#include "vantorhost/companion/link/RequestFrames.h"

#include <cstring>
#include <utility>
#include <vector>

#include "vantorhost/companion/link/RequestSlots.h"

namespace companion {

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class Writer {
public:
    void number(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void text(const std::string& value) {
        number(value.size(), 4);
        out += value;
    }
    void value(const WireValue& value) {
        number(static_cast<uint64_t>(value.kind), 1);
        switch (value.kind) {
            case WireValue::Kind::Bool: number(value.boolean ? 1 : 0, 1); break;
            case WireValue::Kind::Int32: number(static_cast<uint32_t>(value.integer), 4); break;
            case WireValue::Kind::Double: {
                uint64_t bits = 0;
                std::memcpy(&bits, &value.number, sizeof bits);
                number(bits, 8);
                break;
            }
            case WireValue::Kind::String: text(value.text); break;
            case WireValue::Kind::Listener: number(static_cast<uint32_t>(value.listener), 4); break;
            case WireValue::Kind::Void:
            case WireValue::Kind::Null: break;
        }
    }
    std::string out;
};

// Reads from the frame and never past its end: a read that does not fit fails the reader for good.
class Reader {
public:
    explicit Reader(const std::string& frame) : frame_(frame) {}

    bool number(int bytes, uint64_t* value) {
        if (!fits(static_cast<size_t>(bytes))) return false;
        *value = 0;
        for (int i = 0; i < bytes; ++i) *value |= static_cast<uint64_t>(static_cast<unsigned char>(frame_[at_ + i])) << (8 * i);
        at_ += static_cast<size_t>(bytes);
        return true;
    }
    bool text(std::string* value) {
        uint64_t length = 0;
        if (!number(4, &length) || !fits(static_cast<size_t>(length))) return false;
        value->assign(frame_, at_, static_cast<size_t>(length));
        at_ += static_cast<size_t>(length);
        return true;
    }
    bool value(WireValue* value) {
        uint64_t kind = 0, bits = 0;
        if (!number(1, &kind)) return false;
        value->kind = static_cast<WireValue::Kind>(kind);
        switch (value->kind) {
            case WireValue::Kind::Null: return true;
            case WireValue::Kind::Bool:
                if (!number(1, &bits) || bits > 1) return false;
                value->boolean = bits == 1;
                return true;
            case WireValue::Kind::Int32:
                if (!number(4, &bits)) return false;
                value->integer = static_cast<int32_t>(static_cast<uint32_t>(bits));
                return true;
            case WireValue::Kind::Double:
                if (!number(8, &bits)) return false;
                std::memcpy(&value->number, &bits, sizeof bits);
                return true;
            case WireValue::Kind::String: return text(&value->text);
            case WireValue::Kind::Listener:
                if (!number(4, &bits)) return false;
                value->listener = static_cast<int32_t>(static_cast<uint32_t>(bits));
                return value->listener >= 1;
            case WireValue::Kind::Void: return false;  // the page cannot write one
        }
        return false;
    }
    // A count of items that each take at least one byte: never more than the bytes left.
    bool count(int64_t most, size_t* value) {
        uint64_t number = 0;
        if (!this->number(4, &number) || number > static_cast<uint64_t>(most) || !fits(static_cast<size_t>(number))) return false;
        *value = static_cast<size_t>(number);
        return true;
    }
    bool done() const { return at_ == frame_.size(); }

private:
    bool fits(size_t bytes) const { return bytes <= frame_.size() - at_; }

    const std::string& frame_;
    size_t at_ = 0;
};

bool readField(Reader& in, const FieldRule& rule, const FieldSlot& slot) {
    uint64_t bits = 0;
    switch (rule.form) {
        case FieldForm::End:
        case FieldForm::Instance: return true;
        case FieldForm::Integer: {
            if (!in.number(8, &bits)) return false;
            const int64_t value = static_cast<int64_t>(bits);
            if (value < rule.low || value > rule.high) return false;
            slot.setInteger(value);
            return true;
        }
        case FieldForm::Flag:
        case FieldForm::Choice:
            if (!in.number(1, &bits) || bits > static_cast<uint64_t>(rule.high)) return false;
            slot.setInteger(static_cast<int64_t>(bits));
            return true;
        case FieldForm::Text: return in.text(&slot.as<std::string>());
        case FieldForm::Value: return in.value(&slot.as<WireValue>());
        case FieldForm::Values: {
            size_t count = 0;
            if (!in.count(rule.high, &count)) return false;
            std::vector<WireValue>& values = slot.as<std::vector<WireValue>>();
            values.assign(count, WireValue());
            for (WireValue& value : values) {
                if (!in.value(&value)) return false;
            }
            return true;
        }
        case FieldForm::Texts: {
            size_t count = 0;
            if (!in.count(rule.high, &count)) return false;
            Params& texts = slot.as<Params>();
            texts.assign(count, {});
            for (auto& entry : texts) {
                if (!in.text(&entry.first) || entry.first.empty() || !in.text(&entry.second)) return false;
            }
            return true;
        }
    }
    return false;
}

bool hasInstance(const RequestKind& kind) {
    for (const FieldRule* rule = kind.fields; rule->form != FieldForm::End; ++rule) {
        if (rule->form == FieldForm::Instance) return true;
    }
    return false;
}

}  // namespace

std::string encodeRequest(const Request& request) {
    Writer out;
    out.number(static_cast<uint64_t>(request.op), 1);
    out.number(static_cast<uint64_t>(request.id), 8);
    out.number(static_cast<uint64_t>(request.instance), 8);
    const RequestKind& kind = requestKind(request.op);
    const SlotOf* slots = requestSlots(request.op);
    // The slots point into a request; this one is only read.
    Request& read = const_cast<Request&>(request);
    for (size_t i = 0; kind.fields[i].form != FieldForm::End; ++i) {
        const FieldSlot slot = slots[i](read);
        switch (kind.fields[i].form) {
            case FieldForm::End:
            case FieldForm::Instance: break;
            case FieldForm::Integer: out.number(static_cast<uint64_t>(slot.integer()), 8); break;
            case FieldForm::Flag:
            case FieldForm::Choice: out.number(static_cast<uint64_t>(slot.integer()), 1); break;
            case FieldForm::Text: out.text(slot.as<std::string>()); break;
            case FieldForm::Value: out.value(slot.as<WireValue>()); break;
            case FieldForm::Values:
                out.number(slot.as<std::vector<WireValue>>().size(), 4);
                for (const WireValue& value : slot.as<std::vector<WireValue>>()) out.value(value);
                break;
            case FieldForm::Texts:
                out.number(slot.as<Params>().size(), 4);
                for (const auto& entry : slot.as<Params>()) {
                    out.text(entry.first);
                    out.text(entry.second);
                }
                break;
        }
    }
    return std::move(out.out);
}

bool decodeRequest(const std::string& frame, bool diagnostics, Request* request, std::string* why) {
    *request = Request{};
    Reader in(frame);
    uint64_t op = 0, id = 0, instance = 0;
    if (!in.number(1, &op) || !in.number(8, &id) || !in.number(8, &instance)) {
        *why = "shorter than a request's head";
        return false;
    }
    if (op >= kRequestKindCount) {
        *why = "of no kind of request";
        return false;
    }
    const RequestKind& kind = kRequestKinds[op];
    if (kind.side != Side::Worker || (kind.access == Access::Diagnostics && !diagnostics)) {
        *why = "of a kind this process does not serve";
        return false;
    }
    const int64_t number = static_cast<int64_t>(instance);
    const bool named = hasInstance(kind);
    if (id > static_cast<uint64_t>(kMostRequestId) || number < 0 || (named && (number < 1 || number > kMostInstanceNumber))) {
        *why = "with an id or an instance out of range";
        return false;
    }
    request->op = kind.op;
    request->id = static_cast<int64_t>(id);
    request->instance = number;
    const SlotOf* slots = requestSlots(kind.op);
    for (size_t i = 0; kind.fields[i].form != FieldForm::End; ++i) {
        if (!readField(in, kind.fields[i], slots[i](*request))) {
            *why = std::string("whose field \"") + kind.fields[i].wire + "\" is cut short or out of its bounds";
            return false;
        }
    }
    if (!in.done()) {
        *why = "longer than its request";
        return false;
    }
    return true;
}

}  // namespace companion
