// The few class-library pieces the module and the control library share:
// a recursive lock, an 8-bit string that can cross module boundaries by value,
// and a rectangle passed by value.
#pragma once

#include <windows.h>

#include <cstring>

// A Win32 mutex: unnamed, not initially owned, recursive for the owning thread,
// waited for without time limit.
class CMutex {
public:
    CMutex() : handle_(CreateMutexA(nullptr, FALSE, nullptr)) {}
    ~CMutex() {
        if (handle_) CloseHandle(handle_);
    }
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    bool Lock() { return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0; }
    bool Unlock() { return ReleaseMutex(handle_) != FALSE; }

private:
    HANDLE handle_;
};

// Holds a CMutex for the length of a scope.
class CSingleLock {
public:
    explicit CSingleLock(CMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~CSingleLock() { mutex_.Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

private:
    CMutex& mutex_;
};

// Zero-terminated 8-bit string. Its buffer lives on the process heap, so a
// CString made in one module may be destroyed in another (each module links
// its own runtime).
class CString {
public:
    CString() : data_(nullptr) {}
    CString(const char* text) : data_(duplicate(text)) {}
    CString(const CString& other) : data_(duplicate(other.data_)) {}
    CString& operator=(const CString& other) {
        if (this != &other) {
            char* copy = duplicate(other.data_);
            release();
            data_ = copy;
        }
        return *this;
    }
    ~CString() { release(); }

    int GetLength() const { return data_ ? static_cast<int>(std::strlen(data_)) : 0; }
    bool IsEmpty() const { return GetLength() == 0; }
    operator const char*() const { return data_ ? data_ : ""; }

    CString& operator+=(const char* tail) {
        const size_t head = static_cast<size_t>(GetLength());
        const size_t more = tail ? std::strlen(tail) : 0;
        char* joined = allocate(head + more);
        if (!joined) return *this;
        if (head) std::memcpy(joined, data_, head);
        if (more) std::memcpy(joined + head, tail, more);
        release();
        data_ = joined;
        return *this;
    }

private:
    static char* allocate(size_t length) {
        char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length + 1));
        return buffer;
    }
    static char* duplicate(const char* text) {
        if (!text) return nullptr;
        const size_t length = std::strlen(text);
        char* copy = allocate(length);
        if (copy) std::memcpy(copy, text, length);
        return copy;
    }
    void release() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
        data_ = nullptr;
    }

    char* data_;
};

// A rectangle with the layout of RECT, passed by value.
class CRect : public tagRECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& source) { CopyRect(this, &source); }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

static_assert(sizeof(CRect) == sizeof(RECT), "CRect keeps the layout of RECT");
