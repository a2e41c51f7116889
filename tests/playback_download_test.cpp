// The playback and download methods as a page uses them: each reaches the
// instance's playback control once, with texts as the script's UTF-8 bytes.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/ScriptCallTest.h"
#include "tests/support/ScriptValues.h"

namespace {

using testhost::Bool;
using testhost::Int;
using testhost::Str;

typedef std::vector<std::string> Lines;

std::vector<CallCase> playbackMethods() {
    return {
        {"PlayBackByRecordFileEx", "ss", {S("rec-1"), S("ch=1")}, "play#1 PlayBackByRecordFileEx(\"rec-1\", \"ch=1\")",
         Int(12), 12},
        {"PlayBackByRecordFileEx", "ss", {S(""), S("")}, "play#1 PlayBackByRecordFileEx(\"\", \"\")", Int(0), 0},
        {"PausePlayBack", "", {I(1), S("ignored")}, "play#1 PausePlayBack()", Bool(true)},
        {"ResumePlayBack", "", {}, "play#1 ResumePlayBack()", Bool(false), 0},
        {"StopPlayBack", "", {}, "play#1 StopPlayBack()", Bool(true)},
        {"FastPlayBack", "", {}, "play#1 FastPlayBack()", Bool(true), -1},
        {"SlowPlayBack", "", {}, "play#1 SlowPlayBack()", Bool(true)},
        {"SingleFramePlayBack", "", {}, "play#1 SingleFramePlayBack()", Bool(false), 0},
        {"PlayStopSound", "", {}, "play#1 PlayStopSound()", Bool(true)},
        {"PlaySetVolume", "n", {D(50.9)}, "play#1 PlaySetVolume(50)", Bool(true)},
        {"PlaySetVolume", "n", {D(-1.5)}, "play#1 PlaySetVolume(-1)", Bool(false), 0},
        {"PlayOpenSound", "", {}, "play#1 PlayOpenSound()", Bool(true)},
        {"DownloadByRecordFile", "sss", {S("f"), S("i"), S("C:\\out.dav")},
         "play#1 DownloadByRecordFile(\"f\", \"i\", \"C:\\x5Cout.dav\")", Int(3), 3},
        // These two give the control's number, 0 included, not a Bool.
        {"StopDownload", "n", {I(3)}, "play#1 StopDownload(3)", Int(0), 0},
        {"GetPlaybackMsg", "n", {I(1)}, "play#1 GetPlaybackMsg(1)", Int(77), 77},
        {"DownloadByTime", "nssss", {I(2), S("2026-12-01 10:00"), S("2026-12-01 11:00"), S("C:\\t"), S("i")},
         "play#1 DownloadByTime(2, \"2026-12-01 10:00\", \"2026-12-01 11:00\", \"C:\\x5Ct\", \"i\")", Int(-2), -2},
        {"GetPlayTime", "", {}, "play#1 GetPlayTime()", Str("00:01:02"), 0, L"00:01:02"},
    };
}

class PlaybackDownloadTest : public ScriptCallTest {};

TEST_F(PlaybackDownloadTest, EachMethodCallsThePlaybackControlOnceWithWhatTheRulesGive) {
    attach();
    expectFamily(playbackMethods());
}

TEST_F(PlaybackDownloadTest, BeforeTheWindowEveryMethodAnswersFalse) {
    createWithoutWindow();
    expectRefusedWithoutTarget(playbackMethods());
}

TEST_F(PlaybackDownloadTest, WithoutAPlaybackControlEveryMethodAnswersFalse) {
    attach();
    WithoutPlayback noPlayback(*instance_);
    ASSERT_TRUE(noPlayback.tookIt());
    expectRefusedWithoutTarget(playbackMethods());
}

TEST_F(PlaybackDownloadTest, ThePlayTimeIsTheControlsTextOrTheEmptyString) {
    attach();
    for (const wchar_t* text : {static_cast<const wchar_t*>(L""), static_cast<const wchar_t*>(nullptr)}) {
        KvsSetTextAnswer("GetPlayTime", text);
        bool served = false;
        EXPECT_EQ(Str(""), call("GetPlayTime", {}, &served));
        EXPECT_TRUE(served);
    }
}

}  // namespace
