// Where the prompt's lines come from: a terminal edited key by key, or a pipe or file read on a thread of its own.
#include "vantorhost/console/PromptInput.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace console {

namespace {

// The length is passed explicitly, so the count includes no terminator. Empty text gives a count
// of 0 and so an empty result.
std::wstring wide(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], count);
    return text;
}

// A terminal: the keys themselves, without the console's own line editing.
class TerminalInput : public PromptInput {
public:
    TerminalInput(HANDLE in, DWORD mode) : in_(in), originalMode_(mode), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        DWORD outMode = 0;
        // The mode itself is not used: the call fails when output goes to a file or pipe, and draw
        // then writes nothing.
        drawable_ = GetConsoleMode(out_, &outMode) != 0;
        resume();
    }
    ~TerminalInput() override { suspend(); }

    HANDLE waitable() override { return in_; }

    void begin(const std::string& prompt) override {
        editor_.start(wide(prompt));
        editing_ = true;
        draw(editor_.redraw());
    }

    EditResult read(std::string* line) override {
        DWORD waiting = 0;
        EditResult result = EditResult::Editing;
        bool changed = false;
        // The count is checked first because ReadConsoleInputW blocks when no record is waiting.
        // The loop stops at the key that finishes the line, so keys pasted after Enter stay queued
        // for the next line.
        while (result == EditResult::Editing && GetNumberOfConsoleInputEvents(in_, &waiting) && waiting > 0) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (!ReadConsoleInputW(in_, &record, 1, &got) || got == 0) break;
            // Key releases and other events are still taken out of the queue; left there, they
            // would keep the handle signalled and the wait would return at once.
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            // A held key can arrive as one record: a repeat count of 3 presses it three times, and
            // a count of 0 is taken as 1.
            for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1) && result == EditResult::Editing; ++repeat) {
                result = editor_.press(KeyPress{key.wVirtualKeyCode, key.uChar.UnicodeChar});
            }
            changed = true;
        }
        if (changed) draw(editor_.redraw());
        if (result == EditResult::Entered) editor_.remember(editor_.text());
        if (result == EditResult::Entered || result == EditResult::Cancelled) *line = editor_.line();
        return result;
    }

    std::string typed() const override { return editor_.line(); }

    void end() override {
        if (!editing_) return;
        editing_ = false;
        // The drawing goes straight to the console, past stdio's buffer, so text still buffered
        // has to go out first to keep its place.
        std::fflush(stdout);
        draw(L"\r\n");
    }

    void hide() override {
        if (editing_) draw(editor_.erase());
    }

    void show() override {
        if (editing_) draw(editor_.redraw());
    }

    void suspend() override { SetConsoleMode(in_, originalMode_); }
    // Setting this flag alone turns off line input, echo and processed input, so Ctrl+C arrives as
    // a key press instead of a signal.
    void resume() override { SetConsoleMode(in_, ENABLE_WINDOW_INPUT); }

private:
    void draw(const std::wstring& text) {
        if (!drawable_ || text.empty()) return;
        DWORD written = 0;
        WriteConsoleW(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    HANDLE in_;
    DWORD originalMode_;
    HANDLE out_;
    bool drawable_ = false;
    bool editing_ = false;
    LineEditor editor_;
};

// A pipe or a file: whole lines, read ahead on a thread; the prompt is written
// but the input is not echoed (whoever sends it has it).
class StreamInput : public PromptInput {
public:
    // The event is manual-reset: it stays signalled while lines are queued, and read resets it.
    explicit StreamInput(HANDLE in) : in_(in), ready_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        // It may stay blocked in a read at exit: it holds only what it shares.
        std::thread(readAll, in_, ready_, shared_).detach();
    }

    HANDLE waitable() override { return ready_; }

    void begin(const std::string& prompt) override {
        prompt_ = prompt;
        shown_ = true;
        std::fputs(prompt.c_str(), stdout);
        std::fflush(stdout);
    }

    EditResult read(std::string* line) override {
        // The reader queues lines and signals under this same lock, so no line can slip in between
        // the test for an empty queue and the reset and lose its signal. Queued lines are handed
        // out before the end is reported, and after the end the event stays signalled.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->lines.empty()) {
            if (shared_->ended) return EditResult::EndOfInput;
            ResetEvent(ready_);
            return EditResult::Editing;
        }
        *line = shared_->lines.front();
        shared_->lines.pop_front();
        return EditResult::Entered;
    }

    void end() override { shown_ = false; }

    void hide() override {
        if (shown_) std::fputs("\n", stdout);
    }
    void show() override {
        if (shown_) std::fputs(prompt_.c_str(), stdout);
        std::fflush(stdout);
    }

private:
    // Owned jointly by the input and the reader thread, so it outlives whichever goes first.
    struct Shared {
        std::mutex mutex;
        std::deque<std::string> lines;
        bool ended = false;
    };

    static void readAll(HANDLE in, HANDLE ready, std::shared_ptr<Shared> shared) {
        std::string pending;
        char buffer[4096];
        DWORD count = 0;
        // A failed read and a read of 0 bytes both end the input.
        while (ReadFile(in, buffer, sizeof buffer, &count, nullptr) && count > 0) {
            pending.append(buffer, count);
            size_t newline;
            std::lock_guard<std::mutex> lock(shared->mutex);
            // A read may end in mid-line: `ab\r\ncd` queues `ab` and keeps `cd` until its newline
            // comes. The lock is taken after ReadFile returns, so the prompt never waits behind a
            // blocked read.
            while ((newline = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, newline);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                shared->lines.push_back(line);
                pending.erase(0, newline + 1);
            }
            SetEvent(ready);
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        // A last line without a newline still counts as a line.
        if (!pending.empty()) shared->lines.push_back(pending);
        shared->ended = true;
        SetEvent(ready);
    }

    HANDLE in_;
    HANDLE ready_;  // never closed: the reader may still signal it at exit
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::string prompt_;
    bool shown_ = false;
};

}  // namespace

std::unique_ptr<PromptInput> PromptInput::forStandardInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // The mode read here is the one suspend and the destructor put back.
    if (GetConsoleMode(in, &mode)) return std::make_unique<TerminalInput>(in, mode);
    return std::make_unique<StreamInput>(in);
}

}  // namespace console
