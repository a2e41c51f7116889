// The prompt's line as it is typed: editing keys, the history, and the text that shows it again.
#include "vantorhost/console/LineEditor.h"

#include <windows.h>

namespace console {

namespace {

constexpr wchar_t kControlA = 1, kControlC = 3, kControlD = 4, kControlE = 5, kControlK = 11, kControlU = 21;
constexpr wchar_t kBackspace = 8, kEnter = 13, kNewLine = 10;

}  // namespace

void LineEditor::start(const std::wstring& prompt) {
    prompt_ = prompt;
    text_.clear();
    cursor_ = 0;
    drawnLength_ = 0;
    // One past the newest entry stands for the line being typed, so the first Up lands on the
    // newest entry.
    recalled_ = history_.size();
    typed_.clear();
}

EditResult LineEditor::press(const KeyPress& key) {
    switch (key.virtualKey) {
        case VK_LEFT: if (cursor_ > 0) --cursor_; return EditResult::Editing;
        case VK_RIGHT: if (cursor_ < text_.size()) ++cursor_; return EditResult::Editing;
        case VK_HOME: cursor_ = 0; return EditResult::Editing;
        case VK_END: cursor_ = text_.size(); return EditResult::Editing;
        case VK_UP: recall(-1); return EditResult::Editing;
        case VK_DOWN: recall(1); return EditResult::Editing;
        case VK_DELETE: if (cursor_ < text_.size()) text_.erase(cursor_, 1); return EditResult::Editing;
        default: break;
    }
    switch (key.character) {
        case 0: return EditResult::Editing;  // a key that gives no text (Shift, F1, ...)
        case kEnter:
        case kNewLine: return EditResult::Entered;
        case kControlC: return EditResult::Cancelled;
        case kControlD:
            if (text_.empty()) return EditResult::EndOfInput;
            if (cursor_ < text_.size()) text_.erase(cursor_, 1);
            return EditResult::Editing;
        case kBackspace:
            // Steps back before erasing: with "abc" and cursor_ 2, index 1 goes, leaving "ac" and
            // cursor_ 1.
            if (cursor_ > 0) text_.erase(--cursor_, 1);
            return EditResult::Editing;
        case kControlA: cursor_ = 0; return EditResult::Editing;
        case kControlE: cursor_ = text_.size(); return EditResult::Editing;
        case kControlK: text_.erase(cursor_); return EditResult::Editing;
        case kControlU: text_.erase(0, cursor_); cursor_ = 0; return EditResult::Editing;
        default: break;
    }
    if (key.character < 0x20 && key.character != L'\t') return EditResult::Editing;
    if (text_.size() >= kLongestLine) return EditResult::Editing;
    // A tab is stored as one space because redraw() counts one column for each character.
    text_.insert(cursor_++, 1, key.character == L'\t' ? L' ' : key.character);
    return EditResult::Editing;
}

std::string LineEditor::line() const {
    if (text_.empty()) return std::string();
    // This first call only measures. The explicit length leaves out a terminator, and empty text
    // has returned above because the function treats length 0 as an error.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text_.data(), static_cast<int>(text_.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text_.data(), static_cast<int>(text_.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::wstring LineEditor::redraw() {
    const std::wstring shown = prompt_ + text_;
    std::wstring out = L"\r" + shown;
    // Blank what is left of a longer drawing, then write up to the cursor again.
    if (drawnLength_ > shown.size()) out += std::wstring(drawnLength_ - shown.size(), L' ');
    out += L"\r" + prompt_ + text_.substr(0, cursor_);
    drawnLength_ = shown.size();
    return out;
}

std::wstring LineEditor::erase() {
    std::wstring out = L"\r" + std::wstring(drawnLength_, L' ') + L"\r";
    drawnLength_ = 0;
    return out;
}

void LineEditor::remember(const std::wstring& line) {
    if (line.find_first_not_of(L" \t") == std::wstring::npos) return;
    // Only the newest entry is compared, so "a", "b", "a" keeps all three.
    if (!history_.empty() && history_.back() == line) return;
    history_.push_back(line);
    if (history_.size() > kHistoryLines) history_.pop_front();
}

void LineEditor::recall(int step) {
    if (step < 0 && recalled_ == 0) return;
    if (step > 0 && recalled_ >= history_.size()) return;
    // Saved only on leaving the typed line. Changes made to a recalled entry live in text_ alone
    // and are lost at the next step, while history_ keeps the original.
    if (recalled_ == history_.size()) typed_ = text_;
    recalled_ = step < 0 ? recalled_ - 1 : recalled_ + 1;
    text_ = recalled_ == history_.size() ? typed_ : history_[recalled_];
    cursor_ = text_.size();
}

}  // namespace console
