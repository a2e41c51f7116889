// The one checked path that every data row of the method table goes through.
#include <cstring>
#include <utility>

#include "guard/GuardedOwner.h"
#include "host/HostFuncs.h"
#include "host/Plugin.h"
#include "script/CallRow.h"
#include "script/Conversion.h"

namespace {

constexpr int32_t kHighestPort = 65535;

bool targetPresent(const Plugin& plugin, CallTarget target) {
    switch (target) {
        case CallTarget::Control: return plugin.control != nullptr;
        case CallTarget::Playback: return plugin.playback != nullptr;
        case CallTarget::Analysis: return plugin.analysis != nullptr;
    }
    return false;
}

// The first byte of the value as the host stored it, read without assuming
// that a Bool holds exactly 0 or 1.
uint8_t firstByte(const NPVariant& value) {
    uint8_t byte = 0;
    std::memcpy(&byte, &value.value, 1);
    return byte;
}

// A Bool keeps its stored byte; a number gives the low 8 bits of its value, so
// that a Double counts as the number it holds and not as its bit pattern.
int32_t lowByteOf(const NPVariant& value) {
    if (value.type == NPVariantType_Bool) return firstByte(value);
    return static_cast<int32_t>(static_cast<uint32_t>(variantToInt(value)) & 0xFFu);
}

int32_t numberOf(ArgKind kind, const NPVariant& value) {
    switch (kind) {
        case ArgKind::Boolean: return firstByte(value) != 0 ? 1 : 0;
        case ArgKind::LowByte: return lowByteOf(value);
        case ArgKind::Low16: return static_cast<int16_t>(static_cast<uint32_t>(variantToInt(value)) & 0xFFFFu);
        case ArgKind::String:
        case ArgKind::AnsiString: return 0;
        default: return variantToInt(value);
    }
}

// Host copies and ANSI texts of one call; whatever was made goes on every path,
// also when a failure in the library call is recovered further out. Only the
// entries of the row's own arguments are set, and only those are visited: a
// call is short, and blanking and visiting every entry (and calling the
// runtime's free for none) cost a numeric row more than its other steps.
struct TextBuffers : GuardedOwner {
    char* copies[kMaxCallArgs];
    char* ansi[kMaxCallArgs];
    int set = 0;  // entries 0 .. set-1 of both arrays hold a block or null

    ~TextBuffers() { release(); }
    void release() override {
        const int entries = std::exchange(set, 0);
        for (int i = 0; i < entries; ++i) {
            if (char* text = std::exchange(ansi[i], nullptr)) delete[] text;
            if (char* copy = std::exchange(copies[i], nullptr)) NPN_MemFree(copy);
        }
    }
};

void writeAnswer(ResultForm form, const CallAnswer& answer, NPVariant* result) {
    switch (form) {
        case ResultForm::None: break;
        case ResultForm::Bool: writeBoolResult(result, answer.value != 0); break;
        case ResultForm::Int32: writeInt32Result(result, answer.value); break;
        case ResultForm::String: wideToStringResult(answer.text, result); break;
    }
}

}  // namespace

bool Plugin::runCall(const CallRow& row, const NPVariant* args, uint32_t count, NPVariant* result) {
    if (!targetPresent(*this, row.target)) return false;
    const int needs = row.needs;
    if (needs > kMaxCallArgs || count < static_cast<uint32_t>(needs)) return false;
    if (needs > 0 && !args) return false;
    int textsEnd = 0;  // one past the last text argument
    for (int i = 0; i < needs; ++i) {
        if (!acceptsValue(row.kinds[i], args[i])) return false;
        if (isTextKind(row.kinds[i])) textsEnd = i + 1;
    }

    CallArgs call;  // the row's own arguments only: its invoker reads no other
    for (int i = 0; i < needs; ++i) {
        call.texts[i] = nullptr;
        call.numbers[i] = numberOf(row.kinds[i], args[i]);
        if (row.kinds[i] == ArgKind::Port && (call.numbers[i] < 0 || call.numbers[i] > kHighestPort)) return false;
    }

    // A row without texts owns nothing during its call.
    if (textsEnd == 0) {
        writeAnswer(row.result, row.invoke(*this, call), result);
        return true;
    }

    // Every copy exists before any is filled, so a failed allocation leaves the
    // library uncalled with nothing half-made.
    TextBuffers texts;
    for (int i = 0; i < textsEnd; ++i) {
        texts.copies[i] = nullptr;
        texts.ansi[i] = nullptr;
        texts.set = i + 1;
        if (!isTextKind(row.kinds[i])) continue;
        texts.copies[i] = allocStringArg(args[i]);
        if (!texts.copies[i]) return false;
    }
    for (int i = 0; i < textsEnd; ++i) {
        if (!texts.copies[i]) continue;
        fillStringArg(texts.copies[i], args[i]);
        call.texts[i] = texts.copies[i];
        if (row.kinds[i] == ArgKind::AnsiString) {
            texts.ansi[i] = utf8ToAnsi(texts.copies[i]);
            if (!texts.ansi[i]) return false;
            call.texts[i] = texts.ansi[i];
        }
    }

    writeAnswer(row.result, row.invoke(*this, call), result);
    return true;
}
