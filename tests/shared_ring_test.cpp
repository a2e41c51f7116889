// The rings between the front and a plug-in process, both ends in this process on two threads: bytes
// arrive whole and in order across the wrap and through a full ring, a close or the peer's end comes
// after the last bytes, and positions the other side broke end the exchange instead of reading
// outside the ring.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "vantorhost/companion/link/SharedRing.h"

namespace companion {
namespace {

struct Rings {
    RingHandles handles;
    char* view = nullptr;
    HANDLE writerEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // stands for the writer's process
    HANDLE readerEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // stands for the reader's process

    Rings() {
        std::string error;
        EXPECT_TRUE(handles.create(&error)) << error;
        view = handles.map();
        EXPECT_NE(view, nullptr);
    }
    ~Rings() {
        UnmapViewOfFile(view);
        handles.close();
        CloseHandle(writerEnd);
        CloseHandle(readerEnd);
    }
    RingState& state(bool toWorker) { return *reinterpret_cast<RingState*>(view + (toWorker ? 0 : 64)); }
};

std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) & 0xff);
    return bytes;
}

// Everything until Closed or Broken, in reads of at most `piece` bytes.
std::string readAll(SharedRing& reader, size_t piece, SharedRing::Read* last) {
    std::string got;
    std::string buffer(piece, '\0');
    size_t count = 0;
    while ((*last = reader.read(&buffer[0], buffer.size(), &count)) == SharedRing::Read::Bytes) got.append(buffer, 0, count);
    return got;
}

TEST(SharedRingTest, BytesArriveWholeAndInOrderThroughAFullRingAndAcrossTheWrap) {
    Rings rings;
    for (bool toWorker : {true, false}) {
        SharedRing writer(rings.view, toWorker, rings.handles, rings.readerEnd);
        SharedRing reader(rings.view, toWorker, rings.handles, rings.writerEnd);
        // Five times the ring in writes of odd sizes, read in pieces of another odd size: the writer
        // waits for room again and again, and positions wrap inside writes and reads.
        std::string sent;
        for (unsigned i = 0; sent.size() < 5 * kRingBytes; ++i) sent += pattern(70001 + i * 977, i);
        std::thread writing([&] {
            for (size_t at = 0; at < sent.size();) {
                const size_t part = std::min<size_t>(sent.size() - at, 300007);
                EXPECT_TRUE(writer.write(sent.data() + at, part));
                at += part;
            }
            writer.close();
        });
        SharedRing::Read last;
        const std::string got = readAll(reader, 65521, &last);
        writing.join();
        EXPECT_EQ(last, SharedRing::Read::Closed);
        ASSERT_EQ(got.size(), sent.size());
        EXPECT_TRUE(got == sent) << "the bytes came back changed or out of order";
    }
}

TEST(SharedRingTest, TheWritersEndComesAfterItsLastBytesAndAWaitingWriterFailsWhenTheReaderEnds) {
    Rings rings;
    SharedRing writer(rings.view, false, rings.handles, rings.readerEnd);
    SharedRing reader(rings.view, false, rings.handles, rings.writerEnd);
    ASSERT_TRUE(writer.write("last words", 10));
    SetEvent(rings.writerEnd);  // the writer's process ended without closing
    SharedRing::Read last;
    EXPECT_EQ(readAll(reader, 4, &last), "last words");
    EXPECT_EQ(last, SharedRing::Read::Closed);

    // A writer blocked on a full ring whose reader's process ends gives up instead of waiting for ever.
    Rings full;
    SharedRing blocked(full.view, true, full.handles, full.readerEnd);
    const std::string ring(kRingBytes, 'x');
    ASSERT_TRUE(blocked.write(ring.data(), ring.size()));
    std::thread ending([&] {
        Sleep(100);
        SetEvent(full.readerEnd);
    });
    EXPECT_FALSE(blocked.write("more", 4));
    ending.join();

    // Once the peer's end was seen elsewhere, a write fails even with room in the ring.
    Rings room;
    SharedRing told(room.view, true, room.handles, room.readerEnd);
    told.peerGone();
    EXPECT_FALSE(told.write("x", 1));
}

TEST(SharedRingTest, PositionsTheOtherSideBrokeEndTheExchangeWithoutReadingOrWritingOutsideTheRing) {
    struct Case {
        const char* name;
        uint32_t written;
        uint32_t taken;
    };
    // The reader has taken nothing yet, so the bytes on offer are `written`; the writer's room is
    // kRingBytes minus what it wrote beyond `taken`.
    for (const Case& broken : {Case{"more written than the ring holds", kRingBytes + 1, 0},
                               Case{"written behind the reader", 0xffffffffu, 0}}) {
        Rings rings;
        SharedRing reader(rings.view, false, rings.handles, rings.writerEnd);
        rings.state(false).written.store(broken.written);
        char buffer[16];
        size_t count = 99;
        EXPECT_EQ(reader.read(buffer, sizeof buffer, &count), SharedRing::Read::Broken) << broken.name;
        EXPECT_EQ(count, 0u) << broken.name;
    }
    for (uint32_t taken : {1u, 0x80000000u}) {  // the reader claims bytes that were never written
        Rings rings;
        SharedRing writer(rings.view, true, rings.handles, rings.readerEnd);
        rings.state(true).taken.store(taken);
        EXPECT_FALSE(writer.write("x", 1)) << taken;
        EXPECT_FALSE(writer.write("x", 1)) << "a broken ring was written to again";
    }
}

TEST(SharedRingTest, HandlesGoThroughTheCommandLineAndRefuseWhatIsNotFiveNumbers) {
    RingHandles made;
    std::string error;
    ASSERT_TRUE(made.create(&error)) << error;
    RingHandles parsed;
    ASSERT_TRUE(parsed.parse(made.text()));
    EXPECT_EQ(parsed.memory, made.memory);
    EXPECT_EQ(parsed.fromWorkerWritable, made.fromWorkerWritable);
    for (const char* bad : {"", "1,2,3,4", "1,2,3,4,5,6", "1,2,x,4,5", "1,2,0,4,5", "1,2,3,4,5 "}) {
        RingHandles refused;
        EXPECT_FALSE(refused.parse(bad)) << "'" << bad << "'";
    }
    made.close();
}

}  // namespace
}  // namespace companion
