// The framing between the companion's front and a plug-in process: frames read back whole from
// pieces of any size, and a stream that breaks the bound or the form stops the reader for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorhost/companion/link/WorkerFrames.h"

namespace companion {
namespace {

using Status = WorkerFrameReader::Status;

// What one stream gave: each whole frame as its kind character and payload, and the status that
// ended the last round of reading.
struct Read {
    std::vector<std::pair<char, std::string>> frames;
    Status last = Status::NeedMore;
};

// Feeds `bytes` in pieces of `piece` bytes and takes every frame as it becomes whole.
Read readAll(const std::string& bytes, size_t piece, size_t bound = kMaxWorkerFrame) {
    WorkerFrameReader reader(bound);
    Read read;
    // `piece` must be above 0, or the loop never advances. The last piece takes what is left: 20
    // bytes in pieces of 7 go in as 7, 7 and 6.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
        WorkerFrame kind;
        std::string payload;
        // One piece can complete several frames, so the reader is drained before the next feed.
        // The loop ends on a status other than Frame, and that one stays in `last`.
        while ((read.last = reader.next(&kind, &payload)) == Status::Frame) {
            read.frames.emplace_back(static_cast<char>(kind), payload);
        }
        // Oversize and Empty end the stream, so bytes after the break are not fed and `frames`
        // holds just what came before it.
        if (read.last != Status::NeedMore) break;
    }
    return read;
}

TEST(WorkerFramesTest, FramesComeBackWholeInOrderFromPiecesOfAnySize) {
    const std::string big(200000, 'x');
    // The explicit length keeps the leading NUL; without it the string would be empty.
    const std::string binary("\0\x01\xff\x80", 4);
    const std::string stream = workerFrame(WorkerFrame::Reply, "{\"id\":1,\"ok\":true}") +
                               workerFrame(WorkerFrame::Alive, "") + workerFrame(WorkerFrame::Binary, binary) +
                               workerFrame(WorkerFrame::Event, big) +
                               workerFrame(WorkerFrame::Request, 0x0102030405060708ull, "{}");
    // Pieces of 1 split even the length field, while the whole stream in one feed makes the reader
    // hand out five frames from a single buffer.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}, stream.size()}) {
        const Read read = readAll(stream, piece);
        // An assertion that stops the test, since the lines below index up to frames[4].
        ASSERT_EQ(5u, read.frames.size()) << "pieces of " << piece;
        EXPECT_EQ(Status::NeedMore, read.last);
        EXPECT_EQ(std::make_pair('R', std::string("{\"id\":1,\"ok\":true}")), read.frames[0]);
        EXPECT_EQ(std::make_pair('P', std::string()), read.frames[1]);
        EXPECT_EQ(std::make_pair('X', binary), read.frames[2]);
        EXPECT_EQ(big, read.frames[3].second);
        // A numbered frame carries its number in the first 8 payload bytes, with the text behind
        // it. The eight bytes of this number all differ, so a swapped or lost one would show.
        uint64_t number = 0;
        ASSERT_TRUE(frameNumber(read.frames[4].second, &number));
        EXPECT_EQ(0x0102030405060708ull, number);
        EXPECT_EQ("{}", read.frames[4].second.substr(8));
    }
}

TEST(WorkerFramesTest, ABoundOrAFormBrokenStopsTheReaderForGood) {
    const std::string good = workerFrame(WorkerFrame::Log, "a line");
    struct Case {
        const char* name;
        std::string bytes;
        size_t bound;
        Status expected;
        size_t framesBefore;
    };
    // The bound counts the kind byte with the payload: under 16, 15 bytes of text make exactly 16
    // and pass, while 16 make 17 and fail.
    const Case cases[] = {
        {"a length over the bound", good + std::string("\xff\xff\xff\x7f", 4) + good, kMaxWorkerFrame, Status::Oversize, 1},
        {"one byte over a small bound", workerFrame(WorkerFrame::Event, std::string(16, 'e')), 16, Status::Oversize, 0},
        {"exactly the bound", workerFrame(WorkerFrame::Event, std::string(15, 'e')), 16, Status::NeedMore, 1},
        {"a length of 0: no kind", good + std::string(4, '\0') + good, kMaxWorkerFrame, Status::Empty, 1},
        {"a frame cut short", good + good.substr(0, good.size() - 1), kMaxWorkerFrame, Status::NeedMore, 1},
    };
    for (const Case& c : cases) {
        const Read read = readAll(c.bytes, 7, c.bound);
        EXPECT_EQ(c.expected, read.last) << c.name;
        EXPECT_EQ(c.framesBefore, read.frames.size()) << c.name;
    }
    // Failed once, failed for good: the rest of the stream cannot be trusted.
    WorkerFrameReader reader(16);
    const std::string oversize = workerFrame(WorkerFrame::Event, std::string(40, 'e'));
    reader.feed(oversize.data(), oversize.size());
    WorkerFrame kind;
    std::string payload;
    EXPECT_EQ(Status::Oversize, reader.next(&kind, &payload));
    // This frame would fit the bound of 16 (one kind byte and 6 of text), so only the remembered
    // failure can make the answer Oversize again.
    reader.feed(good.data(), good.size());
    EXPECT_EQ(Status::Oversize, reader.next(&kind, &payload));
}

TEST(WorkerFramesTest, TextMustBeUtf8AsAWebSocketTextMessage) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The refused sequences would decode to something if taken loosely: C0 AF and E0 80 AF both to
    // U+002F, ED A0 80 to U+D800, F4 90 80 80 to U+110000. The last literal is split because \xFF
    // would otherwise take the b as another hex digit.
    const Case cases[] = {
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9", true},                 // é
        {"\xE2\x82\xAC", true},                      // €
        {"\xF0\x9F\x8E\xA5", true},                  // a four-byte character
        {"\xC0\xAF", false},                         // overlong
        {"\xE0\x80\xAF", false},                     // overlong, three bytes
        {"\xED\xA0\x80", false},                     // a surrogate
        {"\xF4\x90\x80\x80", false},                 // past U+10FFFF
        {"\xC3", false},                             // cut short at the end
        {"\xE2\x82", false},
        {"\x80", false},                             // a continuation byte alone
        {"a\xFF" "b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.valid, validUtf8(c.text)) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace companion
