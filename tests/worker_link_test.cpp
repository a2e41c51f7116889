// A plug-in process's link to the front over the pipes the front makes for it: what the front
// sends is handed over on the thread that waits on the link's arrivals, whole and in order, and
// the end once; what the process sends reaches the front whole, however small the pipe.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "vantorhost/companion/WorkerFrames.h"
#include "vantorhost/companion/WorkerLink.h"
#include "vantorhost/companion/WorkerPipe.h"

namespace companion {
namespace {

using Frame = std::pair<WorkerFrame, std::string>;

// Two one-way pipes. toWorker and fromWorker are the front's ends, which the tests use directly;
// workerInput and workerOutput go to the WorkerLink.
struct Pipes {
    HANDLE toWorker = nullptr, workerInput = nullptr, fromWorker = nullptr, workerOutput = nullptr;
    explicit Pipes(DWORD bytes) {
        EXPECT_EQ(0u, makeWorkerPipe(PipeDirection::ToWorker, bytes, &toWorker, &workerInput));
        EXPECT_EQ(0u, makeWorkerPipe(PipeDirection::FromWorker, bytes, &fromWorker, &workerOutput));
    }
    // workerOutput is not closed here: each test ends the output through link.closeOutput(). The
    // link is declared after the Pipes in each test, so it is destroyed before these handles
    // close.
    ~Pipes() {
        for (HANDLE handle : {toWorker, workerInput, fromWorker}) {
            if (handle) CloseHandle(handle);
        }
    }
};

// True only if a single WriteFile took every byte; a short write is not continued.
bool writeAll(HANDLE pipe, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

// The link's callbacks fill this from takeArrived(), on the test's own thread, so it needs no
// lock.
struct Received {
    std::vector<Frame> frames;
    int ended = 0;
};

// Waits on the link's arrivals as the plug-in process's loop does, until `done` or 5 s.
template <typename Done>
bool takeUntil(WorkerLink& link, Done done) {
    // The tick count wraps after about 49.7 days, and unsigned subtraction still gives the right
    // distance: a start at 4294967000 puts the deadline at 4704, and at tick 704 there are 4000 ms
    // left.
    const DWORD deadline = GetTickCount() + 5000;
    while (!done()) {
        const DWORD left = deadline - GetTickCount();
        // Past the deadline `left` wraps to a huge number, which the cast turns negative: 10 ms
        // late is 4294967286, or -10. Without the cast the wait would last for weeks.
        if (static_cast<int>(left) <= 0 || WaitForSingleObject(link.arrivals(), left) != WAIT_OBJECT_0) return false;
        link.takeArrived();
    }
    return true;
}

// Reads what the process sent until its end, on the front's side.
std::vector<Frame> readToEnd(HANDLE pipe) {
    std::vector<Frame> frames;
    WorkerFrameReader reader;
    std::string buffer(4096, '\0');
    DWORD count = 0;
    // Once the process's end is closed and the pipe is empty, ReadFile fails, and that is the
    // normal way out of this loop.
    while (ReadFile(pipe, &buffer[0], static_cast<DWORD>(buffer.size()), &count, nullptr) && count) {
        reader.feed(buffer.data(), count);
        WorkerFrame kind;
        std::string payload;
        while (reader.next(&kind, &payload) == WorkerFrameReader::Status::Frame) frames.emplace_back(kind, payload);
    }
    return frames;
}

TEST(WorkerLinkTest, TheFrontsFramesArriveWholeInOrderOnTheWaitingThreadThenTheEndOnce) {
    Pipes pipes(1 << 20);
    WorkerLink link(pipes.workerInput, pipes.workerOutput);
    Received received;
    link.startReading([&](WorkerFrame kind, std::string payload) { received.frames.emplace_back(kind, payload); },
                      [&] { ++received.ended; });
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(link.arrivals(), 0)) << "nothing was sent yet";
    // Taking when nothing has arrived is allowed and must call neither callback.
    link.takeArrived();
    EXPECT_TRUE(received.frames.empty());

    // Larger than a read, and a frame split across two writes.
    const std::string big(300 * 1024, 'b');
    const std::string request = workerFrame(WorkerFrame::Request, 7, "{\"id\":1}");
    // This write stops five bytes into the request, so the link has to keep the partial frame
    // until the next write brings the rest.
    ASSERT_TRUE(writeAll(pipes.toWorker, workerFrame(WorkerFrame::Attach, 42, "") + request.substr(0, 5)));
    ASSERT_TRUE(writeAll(pipes.toWorker, request.substr(5) + workerFrame(WorkerFrame::Request, 8, big)));
    ASSERT_TRUE(takeUntil(link, [&] { return received.frames.size() >= 3; }));
    ASSERT_EQ(3u, received.frames.size());
    EXPECT_EQ(WorkerFrame::Attach, received.frames[0].first);
    uint64_t connection = 0;
    EXPECT_TRUE(frameNumber(received.frames[0].second, &connection));
    EXPECT_EQ(42u, connection);
    EXPECT_EQ(WorkerFrame::Request, received.frames[1].first);
    EXPECT_EQ("{\"id\":1}", received.frames[1].second.substr(8));
    EXPECT_EQ(big, received.frames[2].second.substr(8));
    EXPECT_EQ(0, received.ended);

    // Closing the front's end is how the reading learns of the end. The handle is then cleared so
    // that ~Pipes does not close it a second time.
    CloseHandle(pipes.toWorker);
    pipes.toWorker = nullptr;
    ASSERT_TRUE(takeUntil(link, [&] { return received.ended > 0; }));
    // One more take after the end must not report it again.
    link.takeArrived();
    EXPECT_EQ(1, received.ended);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(link.arrivals(), 0)) << "an ended link leaves no wake-up";
    link.closeOutput();
}

TEST(WorkerLinkTest, WhatIsNotAFrameEndsTheReadingAfterTheFramesBeforeIt) {
    Pipes pipes(1 << 20);
    WorkerLink link(pipes.workerInput, pipes.workerOutput);
    Received received;
    link.startReading([&](WorkerFrame kind, std::string payload) { received.frames.emplace_back(kind, payload); },
                      [&] { ++received.ended; });
    const std::string oversize("\xff\xff\xff\x7fQ", 5);
    // Everything goes in one write, so the link may well hold the second Books frame already when
    // it meets the bad length. It must still drop it and deliver only the first.
    ASSERT_TRUE(writeAll(pipes.toWorker, workerFrame(WorkerFrame::Books, 3, "") + oversize + workerFrame(WorkerFrame::Books, 4, "")));
    ASSERT_TRUE(takeUntil(link, [&] { return received.ended > 0; }));
    ASSERT_EQ(1u, received.frames.size());
    EXPECT_EQ(WorkerFrame::Books, received.frames[0].first);
    ASSERT_TRUE(writeAll(pipes.toWorker, workerFrame(WorkerFrame::Books, 5, "")));
    // A frame that must not come cannot be waited for with takeUntil, so a link that was still
    // reading gets 50 ms to show it.
    Sleep(50);
    link.takeArrived();
    EXPECT_EQ(1u, received.frames.size()) << "nothing is read after the end";
    EXPECT_EQ(1, received.ended);
    link.closeOutput();
}

TEST(WorkerLinkTest, WritesFarLargerThanThePipeReachTheFrontWholeAndInOrder) {
    Pipes pipes(4096);
    WorkerLink link(pipes.workerInput, pipes.workerOutput);
    std::vector<Frame> atFront;
    // The front has to read while the link writes: the payload is far larger than the 4096 bytes
    // asked for, and nothing else empties the pipe.
    std::thread front([&] { atFront = readToEnd(pipes.fromWorker); });
    // The 64 bytes left free hold the kind byte, so the frame stays within the bound of the reader
    // in readToEnd.
    std::string big(kMaxWorkerFrame - 64, '\0');
    // The pattern repeats every 251 bytes, which does not divide 4096, so a lost or swapped block
    // changes the contents.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    // The result of event() tells the first event from later ones and not success from failure:
    // the second returns false and still reaches the front.
    EXPECT_TRUE(link.event("first event"));
    EXPECT_FALSE(link.event("second event"));
    EXPECT_TRUE(link.send(WorkerFrame::Binary, big));
    EXPECT_TRUE(link.send(WorkerFrame::BooksAnswer, 9, "{}"));
    // This must come before the join, because readToEnd returns only when the pipe ends.
    link.closeOutput();
    front.join();
    const std::vector<Frame> expected = {{WorkerFrame::Event, "first event"},
                                         {WorkerFrame::Event, "second event"},
                                         {WorkerFrame::Binary, big}};
    ASSERT_EQ(4u, atFront.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, atFront[i].first) << "frame " << i;
        // EXPECT_EQ would print both payloads on a mismatch, and one of them is nearly
        // kMaxWorkerFrame bytes long.
        EXPECT_TRUE(expected[i].second == atFront[i].second) << "frame " << i;
    }
    EXPECT_EQ(WorkerFrame::BooksAnswer, atFront[3].first);
    EXPECT_EQ("{}", atFront[3].second.substr(8));
    EXPECT_FALSE(link.send(WorkerFrame::Reply, "{}")) << "nothing is written after the output closed";
}

}  // namespace
}  // namespace companion
