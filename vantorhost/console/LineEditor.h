// The prompt's line as it is typed at a terminal: the keys that edit it, the
// history of lines entered, and what to write to show it again. No console
// of its own: keys come in, text to write comes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace console {

struct KeyPress {
    uint16_t virtualKey = 0;  // a Windows virtual-key code (VK_LEFT, ...); 0 when only `character` counts
    wchar_t character = 0;    // the text the key gives, 0 when none
};

enum class EditResult {
    Editing,     // the line goes on
    Entered,     // Enter: line() is the line
    Cancelled,   // Ctrl+C
    EndOfInput,  // Ctrl+D on an empty line
};

class LineEditor {
public:
    static constexpr size_t kHistoryLines = 1000;
    static constexpr size_t kLongestLine = 1u << 16;  // characters; further typing is ignored

    void start(const std::wstring& prompt);  // a new, empty line after `prompt`
    EditResult press(const KeyPress& key);

    const std::wstring& text() const { return text_; }
    std::string line() const;  // the text as UTF-8
    size_t cursor() const { return cursor_; }

    // Text that draws the prompt and the line over the last drawing (which
    // started at the first column), and leaves the cursor in place.
    std::wstring redraw();
    // Text that blanks the drawn line and leaves the cursor in the first column.
    std::wstring erase();

    void remember(const std::wstring& line);  // into the history (not blank lines, not a repeat)
    const std::deque<std::wstring>& history() const { return history_; }

private:
    void recall(int step);

    std::wstring prompt_;
    std::wstring text_;
    size_t cursor_ = 0;
    size_t drawnLength_ = 0;  // characters of the last drawing, prompt included
    std::deque<std::wstring> history_;
    size_t recalled_ = 0;     // history_.size(): the line being typed
    std::wstring typed_;      // the line being typed, kept while the history is walked
};

}  // namespace console
