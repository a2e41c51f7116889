// The pairing dialog's line breaking: an origin of any length is shown whole, a line no wider than
// the dialog, broken where it reads well.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/PairingDialog.h"

namespace {

TEST(PairingDialog, WrapsTextIntoLinesThatFitAndLosesNoCharacter) {
    const struct {
        const wchar_t* text;
        size_t width;  // characters a line holds
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"https://nvr.example.com", 40, {L"https://nvr.example.com"}},
        {L"https://nvr.example.com", 14, {L"https://nvr.", L"example.com"}},
        {L"https://a-very-long-name-without-dots-at-all-0123456789.example", 20,
         {L"https://a-very-long-", L"name-without-dots-", L"at-all-0123456789.", L"example"}},
        {L"http://xxxxxxxxxxxxxxxxxxxxxxxxx", 10, {L"http://", L"xxxxxxxxxx", L"xxxxxxxxxx", L"xxxxx"}},
        {L"asks to use the video plug-in", 12, {L"asks to use ", L"the video ", L"plug-in"}},
        {L"abc", 0, {L"a", L"b", L"c"}},
        {L"", 10, {}},
    };
    for (const auto& c : cases) {
        const size_t width = c.width;
        const auto lines = companion::wrapToWidth(c.text, [width](const std::wstring& rest) { return std::min(width, rest.size()); });
        EXPECT_EQ(lines, c.lines) << std::string(c.text, c.text + wcslen(c.text)) << " at " << width;
    }
}

}  // namespace
