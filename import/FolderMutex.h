// A lock shared by every process of every session on this PC that works in one
// folder: on a terminal server several users may run the program from one
// program folder, where the archive library keeps one result document and the
// program writes one handoff document and one journal. A named mutex in the
// global namespace, named after the folder's final path and what it guards,
// open to every signed-in user. (Share modes cannot do this: a file held open
// exclusively keeps the others out, but lets them only poll for their turn.)
#pragma once

#include <windows.h>

#include <string>

#include "platform/ScopedWin.h"

namespace kelvo {

class FolderMutex {
public:
    // folder: the folder the lock is for; purpose: what in it the lock guards.
    FolderMutex(const std::wstring& folder, const std::wstring& purpose);

    // Held until it goes. Recursive on one thread, like the mutex.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(HANDLE mutex) : mutex_(mutex) {}
        ~Hold() { release(); }
        Hold(Hold&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void release();

    private:
        HANDLE mutex_ = nullptr;
    };

    // Waits at most timeoutMs for the lock. False when it did not come in time.
    // Where no mutex could be made at all, every call succeeds at once: the
    // program then works as the only one on the folder, as it always did.
    bool take(DWORD timeoutMs, Hold& hold);

    // The mutex's name for a folder and purpose (the same in every process).
    static std::wstring NameFor(const std::wstring& folder, const std::wstring& purpose);

private:
    ScopedHandle mutex_;
};

}  // namespace kelvo
