// Most script methods differ only in data: which object they need, how many
// arguments of which kinds, which library function they call and how its answer
// becomes the script result. A CallRow describes one such row; Plugin::runCall
// serves every row with the same checked steps (object present, count, every
// type, then convert, copy, call, write the result, release).
#pragma once

#include <cstdint>

#include "platform/npapi.h"
#include "script/ArgKinds.h"

class Plugin;

enum class CallTarget : uint8_t {
    Control,   // Plugin::control
    Playback,  // Plugin::playback
    Analysis,  // Plugin::analysis
};

enum class ResultForm : uint8_t {
    None,    // nothing written; the script receives the preset false
    Bool,    // true when the answer is non-zero
    Int32,   // the answer unchanged
    String,  // the answer's UTF-16 text, through wideToStringResult
};

constexpr int kMaxCallArgs = 6;

// The converted arguments of one call, by position: entries 0 .. needs-1 of
// the row are set (a text's number is 0, a number's text null), no others.
struct CallArgs {
    int32_t numbers[kMaxCallArgs];
    const char* texts[kMaxCallArgs];

    int32_t num(int i) const { return numbers[i]; }
    short num16(int i) const { return static_cast<short>(numbers[i] & 0xFFFF); }
    const char* text(int i) const { return texts[i]; }
};

// What the library function answered.
struct CallAnswer {
    int32_t value;
    const wchar_t* text;

    CallAnswer() : value(0), text(nullptr) {}
    CallAnswer(long number) : value(static_cast<int32_t>(number)), text(nullptr) {}
    CallAnswer(int number) : value(number), text(nullptr) {}
    CallAnswer(bool flag) : value(flag ? 1 : 0), text(nullptr) {}
    CallAnswer(const wchar_t* wide) : value(0), text(wide) {}
};

// Makes the library call once every check has passed; the target object is present.
typedef CallAnswer (*CallInvoker)(Plugin& plugin, const CallArgs& args);

struct CallRow {
    CallTarget target;
    uint8_t needs;                  // least argument count; further arguments are ignored
    ArgKind kinds[kMaxCallArgs];    // kinds of arguments 0 .. needs-1
    ResultForm result;
    CallInvoker invoke;
    // Bit i set: argument i goes to a 16-bit parameter of the library member,
    // which keeps the low 16 bits of the number. For the reference as well.
    uint8_t sixteenBitArguments = 0;
};
