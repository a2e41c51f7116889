// The prompt's line editor: what each key does to the line, the history, and
// what it writes to show the line again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorhost/console/LineEditor.h"

namespace {

using console::EditResult;
using console::KeyPress;
using console::LineEditor;

// Drives a LineEditor key by key and compares its text, cursor, history and output strings with
// fixed expectations; no console is opened. Character keys carry a virtual key of 0 and named keys
// a character of 0, so control characters such as 8 or 21 travel as text. Each line begins with
// start, which sets the prompt, then takes presses until one returns something other than Editing.
// The history outlives start, while redraw and erase depend on what was shown last.
KeyPress text(wchar_t c) { return KeyPress{0, c}; }
KeyPress key(uint16_t virtualKey) { return KeyPress{virtualKey, 0}; }

// The parameter hides the helper text() in here, so each KeyPress is built directly.
std::vector<KeyPress> typed(const std::wstring& text) {
    std::vector<KeyPress> keys;
    for (wchar_t c : text) keys.push_back(KeyPress{0, c});
    return keys;
}

TEST(ConsoleLineEditorTest, KeysEditTheLine) {
    struct Case {
        const char* what;
        std::vector<KeyPress> keys;
        std::wstring line;
        size_t cursor;
    };
    auto with = [](std::vector<KeyPress> first, std::vector<KeyPress> then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const Case cases[] = {
        {"plain text", typed(L"abc"), L"abc", 3},
        {"backspace", with(typed(L"abc"), {text(8)}), L"ab", 2},
        {"backspace at the start", with(typed(L"ab"), {key(VK_HOME), text(8)}), L"ab", 0},
        {"insert in the middle", with(typed(L"ac"), {key(VK_LEFT), text(L'b')}), L"abc", 2},
        {"delete under the cursor", with(typed(L"abc"), {key(VK_HOME), key(VK_DELETE)}), L"bc", 0},
        {"Ctrl+D deletes when the line has text", with(typed(L"abc"), {key(VK_HOME), text(4)}), L"bc", 0},
        {"Ctrl+A and Ctrl+E", with(typed(L"bc"), {text(1), text(L'a'), text(5), text(L'd')}), L"abcd", 4},
        {"Ctrl+K cuts to the end", with(typed(L"abcd"), {key(VK_LEFT), key(VK_LEFT), text(11)}), L"ab", 2},
        {"Ctrl+U cuts to the start", with(typed(L"abcd"), {key(VK_LEFT), text(21)}), L"d", 0},
        {"right stops at the end", with(typed(L"a"), {key(VK_RIGHT), key(VK_RIGHT)}), L"a", 1},
        {"a tab is a space", {text(L'\t')}, L" ", 1},
        {"other control characters and keys without text", {text(2), key(VK_SHIFT), text(0x1B), text(L'x')}, L"x", 1},
        {"text beyond the ASCII range", typed(L"\u00e9\u4e2d"), L"\u00e9\u4e2d", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineEditor editor;
        editor.start(L"> ");
        // Each key in the table must leave the line open, so Enter and Ctrl+C have no place here,
        // and Ctrl+D fits just because those lines still hold text.
        for (const KeyPress& k : c.keys) EXPECT_EQ(editor.press(k), EditResult::Editing);
        EXPECT_EQ(editor.text(), c.line);
        EXPECT_EQ(editor.cursor(), c.cursor);
    }
}

TEST(ConsoleLineEditorTest, EnterCtrlCAndCtrlDEndTheLine) {
    LineEditor editor;
    editor.start(L"> ");
    for (const KeyPress& k : typed(L"1 + \u00e9")) editor.press(k);
    EXPECT_EQ(editor.press(text(13)), EditResult::Entered);
    EXPECT_EQ(editor.line(), "1 + \xC3\xA9");  // UTF-8 for the engine
    editor.start(L"> ");
    editor.press(text(L'x'));
    EXPECT_EQ(editor.press(text(3)), EditResult::Cancelled);
    editor.start(L"> ");
    // On an empty line Ctrl+D ends the input; with text on the line the same key deletes under the
    // cursor, as the table above shows.
    EXPECT_EQ(editor.press(text(4)), EditResult::EndOfInput);
    editor.start(L"> ");
    EXPECT_EQ(editor.press(text(10)), EditResult::Entered);  // a pasted line end
    EXPECT_EQ(editor.line(), "");
}

TEST(ConsoleLineEditorTest, UpAndDownWalkTheHistoryAndComeBackToTheLineBeingTyped) {
    LineEditor editor;
    editor.remember(L"first");
    editor.remember(L"second");
    editor.remember(L"second");  // a repeat is kept once
    editor.remember(L"   ");      // a blank line is not kept
    EXPECT_EQ(editor.history().size(), 2u);
    editor.start(L"> ");
    for (const KeyPress& k : typed(L"draft")) editor.press(k);
    editor.press(key(VK_UP));
    EXPECT_EQ(editor.text(), L"second");
    editor.press(key(VK_UP));
    EXPECT_EQ(editor.text(), L"first");
    // A third Up has nothing older to show, so it stays on the oldest entry, with the cursor after
    // its 5 characters.
    editor.press(key(VK_UP));
    EXPECT_EQ(editor.text(), L"first");
    EXPECT_EQ(editor.cursor(), 5u);
    editor.press(key(VK_DOWN));
    // Two Downs undo the two steps back: first to second, then second to the unfinished draft,
    // which the editor must have set aside at the first Up.
    editor.press(key(VK_DOWN));
    EXPECT_EQ(editor.text(), L"draft");
    editor.press(key(VK_DOWN));
    EXPECT_EQ(editor.text(), L"draft");
}

TEST(ConsoleLineEditorTest, TheHistoryAndTheLineAreBounded) {
    LineEditor editor;
    for (size_t i = 0; i < LineEditor::kHistoryLines + 5; ++i) editor.remember(std::to_wstring(i));
    EXPECT_EQ(editor.history().size(), LineEditor::kHistoryLines);
    // The entries are numbered from 0 and five more than fit are added, so 0 to 4 drop out and 5
    // becomes the oldest.
    EXPECT_EQ(editor.history().front(), L"5");
    editor.start(L"> ");
    for (size_t i = 0; i < LineEditor::kLongestLine + 3; ++i) editor.press(text(L'x'));
    EXPECT_EQ(editor.text().size(), LineEditor::kLongestLine);
}

TEST(ConsoleLineEditorTest, ARedrawCoversALongerLineAndPutsTheCursorBack) {
    LineEditor editor;
    editor.start(L"> ");
    for (const KeyPress& k : typed(L"abcd")) editor.press(k);
    EXPECT_EQ(editor.redraw(), L"\r> abcd\r> abcd");
    editor.press(text(8));
    editor.press(text(8));
    editor.press(key(VK_LEFT));
    // The last redraw showed four characters and two remain, so two spaces blank the old c and d.
    // The second return then rewrites the prompt and the text left of the cursor, which leaves the
    // cursor after a.
    EXPECT_EQ(editor.redraw(), L"\r> ab  \r> a");
    // Four spaces cover the prompt's two characters and the two of the line.
    EXPECT_EQ(editor.erase(), L"\r    \r");
}

}  // namespace
