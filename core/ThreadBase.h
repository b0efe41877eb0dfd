#pragma once
// Base of every object that works on a thread of its own: made with std::make_shared, run by a
// std::thread started on ThreadEntry, ended by Stop from any other thread. The stop flag is the
// only state shared with other threads; m_stopMutex guards it and nothing else.
#include <memory>
#include <mutex>

class ThreadBase {
public:
    ThreadBase();
    virtual ~ThreadBase();

    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    // The thread body of the derived class.
    virtual void Run() = 0;

    // Sets the stop flag. Overriders that must wake a blocked wait call this first.
    virtual void Stop();

    // Worker loops poll this between waits.
    bool IsStopped();

    // Lets a stopped worker run again on the same object.
    void ResetStop();

    // Stores a weak pointer to the object itself; called by the creator before the thread starts.
    void SetSelf(std::shared_ptr<ThreadBase> self);

    // The same entry as the free ThreadEntry below, for callers that name it through the class.
    static void ThreadEntry(std::shared_ptr<ThreadBase> object);

protected:
    std::weak_ptr<ThreadBase> m_self;

private:
    std::mutex m_stopMutex;
    bool m_stopFlag = false;
};

// Thread function of every worker: runs the object's Run. An exception escaping Run is printed
// as "<thread name> ERROR: <what>" and ends only this thread, never the server.
void ThreadEntry(std::shared_ptr<ThreadBase> object);

// Runs the object's Run for the thread entries; prints an escaping exception and returns false.
bool RunGuarded(ThreadBase& object);
