// Starts one plug-in process in the front's job and exchanges frames with it over the rings.
#include "vantorhost/companion/front/WorkerProcess.h"

#include <thread>

namespace companion {

namespace {

// A kind listed here must carry valid UTF-8 in its whole payload, or read() ends the process.
// BooksAnswer is not listed because its payload starts with a frame number; read() checks only the
// text after it.
bool textKind(WorkerFrame kind) {
    switch (kind) {
        case WorkerFrame::Reply:
        case WorkerFrame::Refused:
        case WorkerFrame::InputReply:
        case WorkerFrame::InputRefused:
        case WorkerFrame::Event:
        case WorkerFrame::Log:
        case WorkerFrame::Held:
        case WorkerFrame::Final:
        case WorkerFrame::Ready: return true;
        default: return false;
    }
}

// A new kind that the plug-in process sends has to be added here, and to textKind when its payload
// is plain text; otherwise read() ends the process on the first frame of it.
bool workerKind(WorkerFrame kind) {
    return textKind(kind) || kind == WorkerFrame::Binary || kind == WorkerFrame::BooksAnswer ||
           kind == WorkerFrame::Alive;
}

// Empty on failure. A path that does not fit comes back with the buffer's own size as its length,
// so only a shorter length counts as a whole path.
std::string programPath() {
    char path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length && length < sizeof path ? std::string(path, length) : std::string();
}

// The handles only this child is to inherit: the list attribute where Windows has it, else every
// inheritable handle (of which the front makes none but these).
bool createChild(std::string commandLine, std::vector<HANDLE> inherited, PROCESS_INFORMATION* process) {
    // The first call is expected to fail: it only reports how many bytes the attribute list needs.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size ? size : 1);
    auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    // The attribute keeps a pointer to the handle array, not a copy, so `inherited` has to stay
    // alive and unchanged until the process is made.
    const bool listed = size && InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                  inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
    if (listed) startup.lpAttributeList = attributes;
    const DWORD flags = CREATE_SUSPENDED | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    BOOL made = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                               &startup.StartupInfo, process);
    // The second try goes without the list, so the child then takes every inheritable handle of
    // the front. That is why start() makes one child at a time and clears the inherit flags
    // afterwards.
    if (!made && listed) {
        startup.StartupInfo.cb = sizeof startup.StartupInfo;
        made = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup.StartupInfo, process);
    }
    if (listed) DeleteProcThreadAttributeList(attributes);
    return made != 0;
}

// The text `a b` becomes `"a b"`, `a"b` becomes `"a\"b"`, and an empty argument becomes `""`, so
// that it still counts as one on the command line.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::shared_ptr<WorkerProcess> WorkerProcess::start(const std::vector<std::string>& arguments, HANDLE job,
                                                    Callbacks callbacks, std::string* error) {
    // One start at a time: the child's ends are inheritable only while it is made.
    static std::mutex starting;
    // Held until the function returns, and so past the point where the inherit flags are cleared.
    std::lock_guard<std::mutex> guard(starting);
    const std::string program = programPath();
    if (program.empty()) {
        *error = "the program's own path is unknown";
        return nullptr;
    }
    RingHandles rings;
    if (!rings.create(error)) return nullptr;
    // The plug-in process's reader and writer wait on the front's end too.
    HANDLE front = nullptr;
    // GetCurrentProcess gives a pseudo handle that would mean the child itself over there, so a
    // real one is made. SYNCHRONIZE lets the child wait on the front and nothing more.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &front, SYNCHRONIZE, TRUE, 0)) {
        *error = "no handle of the front for the plug-in process (" + std::to_string(GetLastError()) + ")";
        rings.close();
        return nullptr;
    }
    char* view = rings.map();
    if (!view) {
        *error = "the shared memory could not be mapped (" + std::to_string(GetLastError()) + ")";
        CloseHandle(front);
        rings.close();
        return nullptr;
    }
    // An inherited handle has the same value in the child, so its number as decimal text is enough
    // to pass it on.
    std::string commandLine = quoted(program) + " --worker " + rings.text() + " " +
                              std::to_string(reinterpret_cast<uintptr_t>(front));
    for (const std::string& argument : arguments) commandLine += " " + quoted(argument);
    std::vector<HANDLE> inherited{front};
    for (HANDLE* handle : rings.all()) inherited.push_back(*handle);
    PROCESS_INFORMATION info{};
    const bool made = createChild(commandLine, inherited, &info);
    // Read before the calls below, which may overwrite the thread's last error.
    const DWORD failure = GetLastError();
    CloseHandle(front);
    // Only this child inherits them, not the next one.
    for (HANDLE* handle : rings.all()) SetHandleInformation(*handle, HANDLE_FLAG_INHERIT, 0);
    if (!made) {
        UnmapViewOfFile(view);
        rings.close();
        *error = "the plug-in process could not be started (" + std::to_string(failure) + ")";
        return nullptr;
    }
    // In the job before it runs a single instruction: it cannot outlive the front.
    if (job) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);

    // The constructor is private, so std::make_shared cannot be used here.
    std::shared_ptr<WorkerProcess> worker(new WorkerProcess());
    worker->process_ = info.hProcess;
    worker->processId_ = info.dwProcessId;
    worker->rings_ = rings;
    worker->view_ = view;
    worker->toWorker_.reset(new SharedRing(view, true, rings, info.hProcess));
    worker->fromWorker_.reset(new SharedRing(view, false, rings, info.hProcess));
    worker->callbacks_ = std::move(callbacks);
    std::shared_ptr<WorkerProcess> self = worker;
    // The detached thread owns a reference, so the object lives until read() returns even if the
    // caller drops its own. Everything read() uses is therefore set before this line, and
    // callbacks may still come after the caller has let go.
    std::thread([self] { self->read(); }).detach();
    return worker;
}

WorkerProcess::~WorkerProcess() {
    // The rings work on the mapped view and the handles, so they go before either is released.
    toWorker_.reset();
    fromWorker_.reset();
    if (view_) UnmapViewOfFile(view_);
    rings_.close();
    if (process_) CloseHandle(process_);
}

// The lock keeps the bytes of two senders from mixing. It is held while a write waits for room, so
// closeInput() waits too, but terminate() does not take it.
bool WorkerProcess::send(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(writeLock_);
    return !inputClosed_ && toWorker_->write(bytes.data(), bytes.size());
}

void WorkerProcess::closeInput() {
    std::lock_guard<std::mutex> guard(writeLock_);
    if (!inputClosed_) toWorker_->close();
    inputClosed_ = true;
}

void WorkerProcess::terminate(const char* why) {
    const char* none = nullptr;
    // Only the first reason is kept, as the exchange succeeds just while why_ is null. It is
    // stored before the process is killed, so that the reader finds it when it wakes.
    why_.compare_exchange_strong(none, why);
    TerminateProcess(process_, kEndedByFront);
}

void WorkerProcess::read() {
    WorkerFrameReader reader;
    std::string buffer(64 * 1024, '\0');
    bool broken = false;
    while (!broken) {
        size_t count = 0;
        const SharedRing::Read got = fromWorker_->read(&buffer[0], buffer.size(), &count);
        if (got == SharedRing::Read::Broken) broken = true;
        if (got != SharedRing::Read::Bytes) break;
        // A read may end in the middle of a frame or hold several, so the bytes go to the reader
        // and the inner loop takes out each complete frame.
        reader.feed(buffer.data(), count);
        WorkerFrame kind;
        std::string payload;
        WorkerFrameReader::Status status;
        while (!broken && (status = reader.next(&kind, &payload)) == WorkerFrameReader::Status::Frame) {
            // The order matters: the size is tested before the text after the frame number is
            // looked at, and the callback comes last, so it gets only payloads that passed the
            // checks.
            if (!workerKind(kind) || (textKind(kind) && !validUtf8(payload)) ||
                (kind == WorkerFrame::BooksAnswer &&
                 (payload.size() < kFrameNumberBytes || !validUtf8(afterFrameNumber(payload)))) ||
                !callbacks_.frame(kind, std::move(payload))) {
                broken = true;
            }
        }
        // NeedMore is the normal way out of the inner loop; another status means that the bytes
        // cannot be a frame.
        if (!broken && status != WorkerFrameReader::Status::NeedMore) broken = true;
    }
    if (broken) {
        terminate("it sent what is not a frame of its protocol");
    } else if (WaitForSingleObject(process_, kWorkerEndMilliseconds) != WAIT_OBJECT_0) {
        // The input flag tells the two cases apart: set, the front had closed its ring and the
        // process overstayed; clear, the process closed its own ring but kept running.
        terminate(inputClosed_ ? "it did not end when its page went" : "it closed its channel and ran on");
    }
    // TerminateProcess returns before the process is gone, and until then the exit code would read
    // as still active.
    WaitForSingleObject(process_, INFINITE);
    // Called without writeLock_, because a send() that waits for room is holding it and would
    // never let go.
    toWorker_->peerGone();  // a write waiting for room, or a later one, fails
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    // Set before the callback, so running() is already false inside it.
    ended_ = true;
    callbacks_.ended(code, why_.load());
}

}  // namespace companion
