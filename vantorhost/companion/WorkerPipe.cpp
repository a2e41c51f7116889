#include "vantorhost/companion/WorkerPipe.h"

#include <atomic>
#include <string>

namespace companion {

namespace {

// Unique on the machine: this process's id, a count, and the clock.
std::string freshPipeName() {
    static std::atomic<unsigned long> serial{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return "\\\\.\\pipe\\vantorplug-worker-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) +
           "-" + std::to_string(now.QuadPart);
}

}  // namespace

DWORD makeWorkerPipe(PipeDirection direction, DWORD bytes, HANDLE* frontEnd, HANDLE* workerEnd) {
    *frontEnd = *workerEnd = nullptr;
    const bool toWorker = direction == PipeDirection::ToWorker;
    const std::string name = freshPipeName();
    // One instance, made first by this call: a pipe of that name someone else made fails here, and
    // a client that someone else connected first makes the open below fail.
    const HANDLE server = CreateNamedPipeA(
        name.c_str(), (toWorker ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, bytes, bytes, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) return GetLastError();
    const HANDLE client = CreateFileA(name.c_str(), toWorker ? GENERIC_READ : GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseHandle(server);
        return error;
    }
    if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        const DWORD error = GetLastError();
        CloseHandle(client);
        CloseHandle(server);
        return error;
    }
    *frontEnd = server;
    *workerEnd = client;
    return 0;
}

}  // namespace companion
