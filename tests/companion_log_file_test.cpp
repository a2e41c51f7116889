// The companion's log on disk: capped in size, set aside into a fixed number of
// older files, made again when it went away, and every line stamped.
#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/common/LogFile.h"

namespace {

using companion::LogFile;

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"vantor-log-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        path = folder + L"\\companion.log";
    }
    void TearDown() override {
        for (const wchar_t* name : {L"companion.log", L"companion.1.log", L"companion.2.log", L"companion.3.log", L"security.log"}) {
            DeleteFileW((folder + L"\\" + name).c_str());
        }
        RemoveDirectoryW(folder.c_str());
    }

    static bool exists(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // Binary mode keeps the carriage returns, so the length equals the size on disk. A file that
    // is not there reads as empty text.
    static std::string read(const std::wstring& file) {
        std::ifstream in(file.c_str(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::wstring folder;
    std::wstring path;
};

TEST_F(LogFileTest, OlderPartsAreSetAsideUpToTheCapAndTheOldestGoes) {
    LogFile log(path, 100, 2);
    EXPECT_EQ(folder + L"\\companion.1.log", log.olderPath(1));
    std::string error;
    // 40-byte lines: two fit under the cap of 100, the third starts a new file.
    std::string expected;
    for (int line = 0; line < 9; ++line) {
        const std::string text = "line " + std::to_string(line) + std::string(32, '.') + "\r\n";
        ASSERT_EQ(40u, text.size());
        ASSERT_TRUE(log.append(text, &error)) << error;
    }
    EXPECT_EQ(std::string(read(path)).find("line 8"), 0u) << read(path);
    // Two lines make 80 bytes; a third would make 120 and pass the cap.
    EXPECT_EQ(80u, read(log.olderPath(1)).size());
    EXPECT_NE(std::string::npos, read(log.olderPath(1)).find("line 6"));
    EXPECT_NE(std::string::npos, read(log.olderPath(2)).find("line 4"));
    EXPECT_NE(std::string::npos, read(log.olderPath(2)).find("line 5"));
    EXPECT_FALSE(exists(folder + L"\\companion.3.log")) << "more older files than kept";
    for (const std::wstring& file : {path, log.olderPath(1), log.olderPath(2)}) EXPECT_LE(read(file).size(), 100u);
}

// A batch is not split: 250 bytes stay together although the cap is 100, and the 7 bytes written
// before are set aside, not lost.
TEST_F(LogFileTest, ABatchLargerThanTheCapGoesIntoAFreshFileAlone) {
    LogFile log(path, 100, 1);
    std::string error;
    ASSERT_TRUE(log.append("first\r\n", &error)) << error;
    const std::string large(250, 'x');
    ASSERT_TRUE(log.append(large, &error)) << error;
    EXPECT_EQ(large, read(path));
    EXPECT_EQ("first\r\n", read(log.olderPath(1)));
}

TEST_F(LogFileTest, AFileTheOperatorDeletedIsMadeAgain) {
    LogFile log(path, 1000, 1);
    std::string error;
    ASSERT_TRUE(log.append("before\r\n", &error)) << error;
    // Succeeds only if the log does not keep the file open in a way that forbids deleting it.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    ASSERT_TRUE(log.append("after\r\n", &error)) << error;
    EXPECT_EQ("after\r\n", read(path));
}

// append does not create missing folders; it answers false and fills in the error text.
TEST_F(LogFileTest, AFolderThatIsNotThereIsAReasonNotACrash) {
    LogFile log(folder + L"\\no-such-folder\\companion.log");
    std::string error;
    EXPECT_FALSE(log.append("line\r\n", &error));
    EXPECT_FALSE(error.empty());
}

// Lines of a file, each checked to be stamped with the time and this process.
std::vector<std::string> stampedLines(const std::string& text) {
    const std::regex stamped("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[" +
                             std::to_string(GetCurrentProcessId()) + "\\] (.*)\r");
    std::istringstream lines(text);
    std::vector<std::string> found;
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, match, stamped)) << line;
        found.push_back(match[1]);
    }
    return found;
}

TEST_F(LogFileTest, EveryLoggedLineReachesTheFileWithTimeAndProcessAndSecurityEventsTheirOwnFileAsWell) {
    const std::wstring security = LogFile::securityPath(path);
    EXPECT_EQ(folder + L"\\security.log", security);
    companion::logToFile(std::unique_ptr<LogFile>(new LogFile(path)));
    companion::securityToFile(std::unique_ptr<LogFile>(new LogFile(security)));
    companion::logLine("first %d", 1);
    companion::securityLine("connection %d proven", 7);
    companion::logLine("second");
    companion::logFinish();
    companion::securityLine("after the end");  // written at once
    EXPECT_EQ((std::vector<std::string>{"first 1", "connection 7 proven", "second", "after the end"}), stampedLines(read(path)));
    EXPECT_EQ((std::vector<std::string>{"connection 7 proven", "after the end"}), stampedLines(read(security)));
}

}  // namespace
