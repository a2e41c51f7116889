// One mechanism for every member of the stand-in classes: journal the call
// with its arguments as received, then answer from the answer tables.
#pragma once

#include <windows.h>

#include <vector>

#include "control/KorvessaCtrl.h"
#include "standins/korvessa/Answers.h"
#include "standins/korvessa/Faults.h"
#include "standins/korvessa/Stalls.h"
#include "standins/korvessa/Journal.h"
#include "standins/korvessa/Objects.h"

namespace kvs {

// A text parameter that the journal never shows.
struct Secret {
    // A type of its own, so that overload resolution picks secretArg where a plain const char*
    // would be journaled as readable text.
    const char* text;
};

inline JournalArg toArg(long value) { return integerArg(value); }
inline JournalArg toArg(int value) { return integerArg(value); }
inline JournalArg toArg(short value) { return integerArg(value); }
inline JournalArg toArg(bool value) { return booleanArg(value); }
inline JournalArg toArg(const char* text) { return textArg(text); }
inline JournalArg toArg(Secret secret) { return secretArg(secret.text); }
inline JournalArg toArg(HWND handle) { return handleArg(handle); }
inline JournalArg toArg(const RECT& rect) { return rectArg(rect); }
inline JournalArg toArg(RegionChangedHandleFunc callback) {
    return addressArg(reinterpret_cast<const void*>(callback));
}

// The entry is added before the fault and stall checks, so a call that never returns is still in
// the journal. With the journal switched off, neither check runs. The braces convert the arguments
// from left to right, which keeps their order in the entry.
template <typename... Args>
void record(const RecordedObject& object, const char* function, const Args&... args) {
    if (!journalEnabled()) return;
    addEntry(object.name, function, std::vector<JournalArg>{toArg(args)...});
    faultIfAsked(function);
    stallIfAsked(function);
}

template <typename... Args>
long recordNumeric(const RecordedObject& object, const char* function, const Args&... args) {
    record(object, function, args...);
    return numericAnswer(function);
}

// The text is copied into the object because the caller gets a bare pointer. Map elements do not
// move when others are added, so the pointer survives calls of other functions and changes only
// with the next call of this one.
template <typename... Args>
const wchar_t* recordText(RecordedObject& object, const char* function, const Args&... args) {
    record(object, function, args...);
    const TextAnswer answer = textAnswer(function);
    std::wstring& kept = object.texts[function];
    kept = answer.text;
    return answer.isNull ? nullptr : kept.c_str();
}

}  // namespace kvs
