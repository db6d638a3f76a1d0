// CWorkerThread: a thread with a queue of numbered commands, and the small platform
// pieces it needs: an auto-reset event with timed waits and the library's one lock.
//
// The queue collapses two equal consecutive commands into one (only the newest entry is
// compared), so repeated flush requests cost one send. Posting without a thread does
// nothing. The lock guards the queue and the thread's handle, exit code and state; it
// is held only for a few steps, never while waiting or sleeping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// An event that releases one waiter and resets itself.
class CAutoResetEvent
{
public:
    void Set();
    void Reset();
    // True when signalled within the time (the wait resets the event), false on time-out.
    bool Wait(int milliseconds);

private:
    std::mutex mutex;
    std::condition_variable signalled;
    bool flag = false;
};

// The library's one lock. At unload it is destroyed before the objects that use it, so
// every user checks that it still exists and runs unlocked otherwise.
class CLibraryLock
{
public:
    CLibraryLock();
    ~CLibraryLock();
    void Lock();
    void Unlock();

private:
    std::mutex mutex;
};

class CLibraryLockGuard
{
public:
    explicit CLibraryLockGuard(CLibraryLock& lock) : lock(lock) { lock.Lock(); }
    ~CLibraryLockGuard() { lock.Unlock(); }
    CLibraryLockGuard(const CLibraryLockGuard&) = delete;
    CLibraryLockGuard& operator=(const CLibraryLockGuard&) = delete;

private:
    CLibraryLock& lock;
};

class CWorkerThread
{
public:
    static constexpr int kStillActive = 259;
    static constexpr int kNeverRun = -2;

    enum Command
    {
        kCmdNone = 0,
        kCmdPoll = 1,
        kCmdStart = 2,
        kCmdRunning = 3,
        kCmdExit = 7,
    };

    enum State
    {
        kStateStarted = 0,
        kStateEnded = 1,
        kStateRunning = 2,
    };

    explicit CWorkerThread(CLibraryLock& lock);
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Throws when the thread still runs or cannot be created.
    void Start();
    // Below-normal is a positive nice value; applied to the worker whenever it runs.
    bool SetPriority(int niceValue);
    bool IsRunning();
    // Throws when the command cannot be queued.
    void Post(int command);
    bool PostFromThread(int command);
    int WaitCommand(int milliseconds);
    // Asks the thread to end and waits up to limit steps of 100 ms (-1: no limit);
    // 1 when it has ended, 0 when it still runs.
    int Stop(int limit, int* exitCode);
    bool IsWorkerThread() const { return std::this_thread::get_id() == workerId.load(); }
    int GetState();

protected:
    virtual int Run() = 0;
    virtual void OnKilled() {}
    // Used by the destructor of the derived class while the thread may still run.
    void Kill();

    int useQueueEvent = 0;

private:
    void Routine();
    void ApplyPriority();

    CLibraryLock& lock;
    std::thread thread;
    bool threadExists = false; // the "handle": cleared when the routine ends
    CAutoResetEvent queueEvent;
    std::atomic<std::thread::id> workerId{};
    int systemThreadId = 0;
    int niceValue = 0;
    bool niceWanted = false;
    std::atomic<int> exitCode{kNeverRun};
    int state = kStateStarted;
    std::vector<int> queue;
};
