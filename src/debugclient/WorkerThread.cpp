#include "debugclient/WorkerThread.h"

#include <chrono>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Constant-initialised, so it can be read after the lock itself is gone.
std::atomic<bool> g_lockExists{false};

constexpr int kStopStepMs = 100;
// At unload a thread that still runs gets this long to take its exit command.
constexpr int kKillWaitSteps = 20;
} // namespace

void CAutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        flag = true;
    }
    signalled.notify_one();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> guard(mutex);
    flag = false;
}

bool CAutoResetEvent::Wait(int milliseconds)
{
    std::unique_lock<std::mutex> guard(mutex);
    if (!signalled.wait_for(guard, std::chrono::milliseconds(milliseconds),
                            [this] { return flag; }))
        return false;
    flag = false;
    return true;
}

CLibraryLock::CLibraryLock()
{
    g_lockExists = true;
}

CLibraryLock::~CLibraryLock()
{
    g_lockExists = false;
}

void CLibraryLock::Lock()
{
    if (g_lockExists)
        mutex.lock();
}

void CLibraryLock::Unlock()
{
    if (g_lockExists)
        mutex.unlock();
}

CWorkerThread::CWorkerThread(CLibraryLock& lock) : lock(lock) {}

CWorkerThread::~CWorkerThread()
{
    // The derived destructor has already asked a running thread to end (Kill); a
    // thread that could not end in time is left to the process exit.
    if (thread.joinable())
    {
        if (IsRunning())
            thread.detach();
        else
            thread.join();
    }
}

void CWorkerThread::Start()
{
    CLibraryLockGuard guard(lock);
    if (exitCode == kStillActive)
        throw std::runtime_error("worker thread still runs");
    if (thread.joinable())
        thread.join(); // it has ended: its routine released the lock for the last time
    queue.clear();
    queue.reserve(16); // so that queuing the start command below cannot fail
    queueEvent.Reset();
    exitCode = kStillActive;
    threadExists = true;
    try
    {
        thread = std::thread(&CWorkerThread::Routine, this);
    }
    catch (...)
    {
        threadExists = false;
        exitCode = -1;
        throw;
    }
    queue.push_back(kCmdStart);
    queueEvent.Set();
    state = kStateStarted;
}

bool CWorkerThread::SetPriority(int value)
{
    CLibraryLockGuard guard(lock);
    if (!threadExists)
        return false;
    niceValue = value;
    niceWanted = true;
    if (systemThreadId == 0)
        return true; // the thread applies it as it starts
    return setpriority(PRIO_PROCESS, static_cast<id_t>(systemThreadId), niceValue) == 0;
}

void CWorkerThread::ApplyPriority()
{
    CLibraryLockGuard guard(lock);
    systemThreadId = static_cast<int>(syscall(SYS_gettid));
    if (niceWanted)
        setpriority(PRIO_PROCESS, static_cast<id_t>(systemThreadId), niceValue);
}

bool CWorkerThread::IsRunning()
{
    return exitCode == kStillActive;
}

int CWorkerThread::GetState()
{
    CLibraryLockGuard guard(lock);
    return state;
}

void CWorkerThread::Post(int command)
{
    CLibraryLockGuard guard(lock);
    if (!threadExists || !useQueueEvent || command == kCmdNone)
        return;
    if (!queue.empty() && queue.back() == command)
        return;
    queue.push_back(command); // throws when it cannot grow
    queueEvent.Set();
}

bool CWorkerThread::PostFromThread(int command)
{
    CLibraryLockGuard guard(lock);
    if (!threadExists || !useQueueEvent || command == kCmdNone)
        return false;
    try
    {
        queue.push_back(command);
    }
    catch (...)
    {
        return false;
    }
    return true;
}

int CWorkerThread::WaitCommand(int milliseconds)
{
    if (!useQueueEvent)
        return kCmdNone;
    for (;;)
    {
        {
            CLibraryLockGuard guard(lock);
            if (!queue.empty())
            {
                int command = queue.front();
                queue.erase(queue.begin());
                if (command == kCmdRunning)
                    state = kStateRunning;
                return command;
            }
        }
        if (!queueEvent.Wait(milliseconds))
            return kCmdPoll;
    }
}

void CWorkerThread::Routine()
{
    workerId = std::this_thread::get_id();
    ApplyPriority();
    int result = Run();
    CLibraryLockGuard guard(lock);
    threadExists = false;
    systemThreadId = 0;
    workerId = std::thread::id();
    state = kStateEnded;
    queue.clear();
    queue.shrink_to_fit();
    exitCode = result;
}

int CWorkerThread::Stop(int limit, int* code)
{
    bool wasRunning;
    {
        CLibraryLockGuard guard(lock);
        wasRunning = IsRunning();
        if (wasRunning && threadExists && useQueueEvent &&
            (queue.empty() || queue.back() != kCmdExit))
        {
            queue.push_back(kCmdExit);
            queueEvent.Set();
        }
    }
    if (wasRunning)
    {
        for (int step = 0; IsRunning(); ++step)
        {
            if (limit >= 0 && step >= limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kStopStepMs));
        }
    }
    int result;
    {
        CLibraryLockGuard guard(lock);
        result = exitCode;
        if (result != kStillActive)
            queue.clear();
    }
    if (code)
        *code = result;
    if (result == kStillActive)
        return 0;
    if (thread.joinable())
        thread.join();
    return 1;
}

void CWorkerThread::Kill()
{
    if (!IsRunning())
    {
        if (thread.joinable())
            thread.join();
        return;
    }
    // No thread can be ended by force safely: ask it to leave and give it a moment.
    if (Stop(kKillWaitSteps, nullptr) == 1)
        OnKilled();
}
