// The process-wide list of calls received by the stand-in libraries.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kvs {

struct JournalArg {
    enum class Kind { Integer, Boolean, Text, Secret, Handle, Address, Rect };
    Kind kind = Kind::Integer;
    long number = 0;        // Integer, Boolean
    bool isNull = false;    // Text, Secret
    std::string bytes;      // Text, Secret
    uintptr_t address = 0;  // Handle, Address
    RECT rect{};
};

JournalArg integerArg(long value);
JournalArg booleanArg(bool value);
JournalArg textArg(const char* text);
JournalArg secretArg(const char* text);
JournalArg handleArg(HWND handle);
JournalArg addressArg(const void* address);
JournalArg rectArg(const RECT& rect);

// False while the journal is switched off: callers may skip building entries.
// Inline, as every member of the stand-in asks it first.
extern std::atomic<bool> journalOn;
inline bool journalEnabled() { return journalOn.load(std::memory_order_relaxed); }
void setJournalEnabled(bool enabled);

void addEntry(const std::string& object, const char* function, std::vector<JournalArg> args);
// Appends to the newest entry; ignored when the journal is empty.
void appendArg(JournalArg arg);
void clearJournal();

}  // namespace kvs
