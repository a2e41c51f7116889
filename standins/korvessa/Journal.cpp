// The journal: the process-wide list of calls the stand-in libraries received, one line per call.
#include "standins/korvessa/Journal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "standins/korvessa/KorvessaTestApi.h"

namespace kvs {

// Switched without taking journalMutex, so a call under way on another thread may still be
// recorded just after the journal is turned off. Entries already in the list stay.
std::atomic<bool> journalOn{true};

namespace {

// The arguments are kept as values and turned into text when a line is asked for, so recording a
// call does no formatting.
struct Entry {
    std::string object;
    std::string function;
    std::vector<JournalArg> args;
};

// Guards the entries. The helpers that format an entry take no lock themselves; the exported
// readers hold it while they use them.
std::mutex journalMutex;
std::vector<Entry> entries;


std::string hex(uintptr_t value) {
    // Room for "0x", two digits for each byte and the terminator: 11 characters for a 4-byte
    // value.
    char buffer[2 + 2 * sizeof(value) + 1];
    std::snprintf(buffer, sizeof buffer, "0x%lx", static_cast<unsigned long>(value));
    return buffer;
}

// Printable ASCII stays as it is; quotes, backslashes and all other bytes become \xNN, so an entry
// stays on one line and a quote in the text cannot be taken for its end. The bytes a"b come out as
// "a\x22b".
std::string quoted(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char byte : bytes) {
        if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out + "\"";
}

std::string describe(const JournalArg& arg) {
    switch (arg.kind) {
    case JournalArg::Kind::Integer: return std::to_string(arg.number);
    case JournalArg::Kind::Boolean: return arg.number ? "true" : "false";
    // A null pointer is written without quotes, which tells it apart from a text that reads
    // "null".
    case JournalArg::Kind::Text: return arg.isNull ? "null" : quoted(arg.bytes);
    case JournalArg::Kind::Secret: return "***";
    case JournalArg::Kind::Handle: return "HWND(" + hex(arg.address) + ")";
    case JournalArg::Kind::Address: return hex(arg.address);
    case JournalArg::Kind::Rect:
        return "{" + std::to_string(arg.rect.left) + "," + std::to_string(arg.rect.top) + "," +
               std::to_string(arg.rect.right) + "," + std::to_string(arg.rect.bottom) + "}";
    }
    return "?";
}

// An object cam with function Open and the arguments 3 and true gives: cam Open(3, true)
std::string lineOf(const Entry& entry) {
    std::string line = entry.object + " " + entry.function + "(";
    for (size_t i = 0; i < entry.args.size(); ++i) {
        if (i) line += ", ";
        line += describe(entry.args[i]);
    }
    return line + ")";
}

// Copies as much as fits with a terminator; answers the full length.
int copyOut(const std::string& bytes, char* buffer, int capacity) {
    // With capacity 4, "abcdef" is stored as "abc" and the answer is 6, so a caller sees the cut
    // by comparing the answer with its capacity. A null buffer or a capacity of 0 just asks for
    // the length, which leaves out the terminator.
    if (buffer && capacity > 0) {
        const size_t room = static_cast<size_t>(capacity) - 1;
        const size_t count = bytes.size() < room ? bytes.size() : room;
        std::memcpy(buffer, bytes.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<int>(bytes.size());
}

JournalArg textLike(JournalArg::Kind kind, const char* text) {
    JournalArg arg;
    arg.kind = kind;
    arg.isNull = text == nullptr;
    // The text is copied up to its first zero byte, so the caller's buffer may change or go away
    // afterwards.
    if (text) arg.bytes = text;
    return arg;
}

}  // namespace

JournalArg integerArg(long value) {
    JournalArg arg;
    arg.number = value;
    return arg;
}

JournalArg booleanArg(bool value) {
    JournalArg arg;
    arg.kind = JournalArg::Kind::Boolean;
    arg.number = value ? 1 : 0;
    return arg;
}

JournalArg textArg(const char* text) { return textLike(JournalArg::Kind::Text, text); }

// Only the printed line hides a secret: its bytes are stored like any text, and KvsCallText gives
// them out, so that a test can check what was passed.
JournalArg secretArg(const char* text) { return textLike(JournalArg::Kind::Secret, text); }

JournalArg handleArg(HWND handle) {
    JournalArg arg;
    arg.kind = JournalArg::Kind::Handle;
    arg.address = reinterpret_cast<uintptr_t>(handle);
    return arg;
}

JournalArg addressArg(const void* address) {
    JournalArg arg;
    arg.kind = JournalArg::Kind::Address;
    arg.address = reinterpret_cast<uintptr_t>(address);
    return arg;
}

JournalArg rectArg(const RECT& rect) {
    JournalArg arg;
    arg.kind = JournalArg::Kind::Rect;
    arg.rect = rect;
    return arg;
}

void setJournalEnabled(bool on) { journalOn.store(on, std::memory_order_relaxed); }

void addEntry(const std::string& object, const char* function, std::vector<JournalArg> args) {
    // Tested before the lock, so a journal that is off costs no locking. A null function name is
    // stored as an empty one.
    if (!journalEnabled()) return;
    std::lock_guard<std::mutex> lock(journalMutex);
    entries.push_back(Entry{object, function ? function : "", std::move(args)});
}

// Adds to the newest entry of the whole process, whichever thread made it. The arguments of a call
// must therefore follow its start before another call is recorded, or they land in the wrong
// entry. With an empty journal the argument is dropped.
void appendArg(JournalArg arg) {
    if (!journalEnabled()) return;
    std::lock_guard<std::mutex> lock(journalMutex);
    if (!entries.empty()) entries.back().args.push_back(std::move(arg));
}

void clearJournal() {
    std::lock_guard<std::mutex> lock(journalMutex);
    entries.clear();
}

}  // namespace kvs

using namespace kvs;

KVS_TEST_API int KvsCallCount() {
    std::lock_guard<std::mutex> lock(journalMutex);
    return static_cast<int>(entries.size());
}

// Indexes count from 0 in the order of recording and hold until the journal is cleared. A bad
// index answers -1.
KVS_TEST_API int KvsCallLine(int index, char* buffer, int capacity) {
    std::lock_guard<std::mutex> lock(journalMutex);
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return -1;
    return copyOut(lineOf(entries[index]), buffer, capacity);
}

KVS_TEST_API int KvsCallText(int index, int arg, char* buffer, int capacity) {
    std::lock_guard<std::mutex> lock(journalMutex);
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return -1;
    const std::vector<JournalArg>& args = entries[index].args;
    if (arg < 0 || static_cast<size_t>(arg) >= args.size()) return -1;
    const JournalArg& chosen = args[arg];
    const bool isText = chosen.kind == JournalArg::Kind::Text || chosen.kind == JournalArg::Kind::Secret;
    // Null and non-text arguments answer -1, while an empty text answers 0. The bytes are copied
    // raw, without the quotes and escapes of KvsCallLine.
    if (!isText || chosen.isNull) return -1;
    return copyOut(chosen.bytes, buffer, capacity);
}

KVS_TEST_API void KvsClearCalls() { clearJournal(); }

KVS_TEST_API void KvsSetJournalEnabled(int on) { setJournalEnabled(on != 0); }

// Starts an entry without arguments, which the KvsArg functions below then fill one at a time, in
// order. A null object is recorded as an empty name.
KVS_TEST_API void KvsBeginCall(const char* object, const char* function) {
    addEntry(object ? object : "", function, {});
}

KVS_TEST_API void KvsArgInt(long value) { appendArg(integerArg(value)); }

KVS_TEST_API void KvsArgText(const char* text) { appendArg(textArg(text)); }

KVS_TEST_API void KvsArgHandle(HWND handle) { appendArg(handleArg(handle)); }
