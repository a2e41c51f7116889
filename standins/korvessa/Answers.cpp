// What the stand-in control answers: the values a test set, else each member's default.
#include "standins/korvessa/Answers.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "standins/korvessa/KorvessaTestApi.h"

namespace kvs {
namespace {

struct NumericDefault {
    const char* function;
    long value;
};

// Every numeric function not listed answers 1 (bools: true).
const NumericDefault numericDefaults[] = {
    {"initSuveillanceDll", 0},  // started
    {"LoginDevice", 1001},      {"LoginDeviceEx", 1001}, {"LoginDeviceSSL", 1001},
    {"GetLoginID", 1001},       {"GetDecodePort", 7},    {"GetVolume", 50},
    {"GetTranslateFunc", 0x5A5A},
};
const long otherNumericDefault = 1;

struct TextDefault {
    const char* function;
    const wchar_t* text;
};

const TextDefault textDefaults[] = {
    {"GetColor", L"50,50,50,50"},
    {"GetPicSize", L"1920*1080"},
    {"GetFilename", L"C:\\Records\\record.dav"},
    {"GetExportFileName", L"C:\\Records\\export.dav"},
    {"GetConfigPath", L"C:\\Records\\Config"},
    {"GetFilter", L"*.dav"},
    {"ReadFile", L"file contents"},
    {"GetPlayTime", L"2026-12-22 10:00:00"},
};

std::mutex answersMutex;
std::map<std::string, long> numericSet;
std::map<std::string, TextAnswer> textSet;
// Whether any answer is set: when none is, the defaults are answered without
// taking the lock or making a key.
std::atomic<bool> numericsSet{false};
std::atomic<bool> textsSet{false};

}  // namespace

// With nothing set, "LoginDevice" gives 1001 and an unlisted name gives 1. The name must not be
// null, as its first letter is read straight away.
long numericAnswer(const char* function) {
    long fallback = otherNumericDefault;
    // The first letters tell most names apart before a whole comparison.
    for (const NumericDefault& entry : numericDefaults) {
        if (entry.function[0] == function[0] && std::strcmp(entry.function, function) == 0) {
            fallback = entry.value;
            break;
        }
    }
    // The mutex must not be held here: KvsAnswerFor locks it, and a std::mutex cannot be locked
    // twice by one thread.
    return numericsSet.load(std::memory_order_acquire) ? KvsAnswerFor(function, fallback) : fallback;
}

TextAnswer textAnswer(const char* function) {
    if (textsSet.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(answersMutex);
        auto found = textSet.find(function);
        // The answer is copied out while the lock is held, so a later set or clear cannot change
        // it under the caller.
        if (found != textSet.end()) return found->second;
    }
    TextAnswer answer;
    for (const TextDefault& entry : textDefaults)
        if (std::strcmp(entry.function, function) == 0) answer.text = entry.text;
    return answer;
}

void clearAnswers() {
    std::lock_guard<std::mutex> lock(answersMutex);
    numericSet.clear();
    textSet.clear();
    // Lowered under the lock: otherwise a setter could slip in between, and its raised flag would
    // be wiped while its answer sat unused in the map.
    numericsSet.store(false, std::memory_order_release);
    textsSet.store(false, std::memory_order_release);
}

}  // namespace kvs

using namespace kvs;

KVS_TEST_API void KvsSetAnswer(const char* function, long value) {
    if (!function) return;
    std::lock_guard<std::mutex> lock(answersMutex);
    numericSet[function] = value;
    numericsSet.store(true, std::memory_order_release);
}

KVS_TEST_API void KvsSetTextAnswer(const char* function, const wchar_t* text) {
    if (!function) return;
    TextAnswer answer;
    // Null text is stored as an answer of its own, marked isNull; it does not remove an earlier
    // setting or restore the default.
    answer.isNull = text == nullptr;
    if (text) answer.text = text;
    std::lock_guard<std::mutex> lock(answersMutex);
    textSet[function] = answer;
    textsSet.store(true, std::memory_order_release);
}

// Looks only at set answers, not at the default table; the caller supplies the fallback. A set
// value of 0 still counts, since presence in the map decides.
KVS_TEST_API long KvsAnswerFor(const char* function, long fallback) {
    if (!function || !numericsSet.load(std::memory_order_acquire)) return fallback;
    std::lock_guard<std::mutex> lock(answersMutex);
    auto found = numericSet.find(function);
    return found != numericSet.end() ? found->second : fallback;
}
