// A pipe between the front and a plug-in process whose plug-in-process end is opened for
// overlapped I/O, which an anonymous pipe cannot be: that process waits on its reads beside its
// window messages, on one thread, and its writes that complete at once cost no wait.
#pragma once

#include <windows.h>

namespace companion {

enum class PipeDirection { ToWorker, FromWorker };

// The front's end is synchronous and not inheritable, the plug-in process's end overlapped (the
// caller makes it inheritable). 0, or the error of the step that failed.
DWORD makeWorkerPipe(PipeDirection direction, DWORD bytes, HANDLE* frontEnd, HANDLE* workerEnd);

}  // namespace companion
