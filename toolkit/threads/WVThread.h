#pragma once

#include <QThread>

#include <atomic>

// Base of worker threads that run a loop of work steps with pauses. A subclass implements work();
// startwork() runs once when the loop starts, endwork() when finish() is called. The flags are
// set from other threads and read by the loop, so they are atomic.
class WVThread : public QThread
{
    Q_OBJECT
public:
    explicit WVThread(QObject *parent = nullptr);
    // Ends the loop and waits for it: destroying a running QThread would abort the process.
    ~WVThread() override;

    // Sets working and starts the thread with the starting thread's priority.
    void init();
    // As init(), then switches work steps on.
    void initAndStart();
    // Calls endwork() in the calling thread, then clears working; the loop ends after its pass.
    void finish();

    void startProcessing() { m_processing = true; }
    void stopProcessing() { m_processing = false; }
    void setIsProcessing(bool processing) { m_processing = processing; }

    bool isProcessing() const { return m_processing; }
    bool isWorking() const { return m_working; }
    bool isCurrentlyProcessing() const { return m_currentlyProcessing; }

public slots:
    virtual void startwork() {}
    virtual void work() = 0;
    virtual void endwork() {}

signals:
    void idle();

protected:
    void run() override;

    // Pauses of the loop; a subclass may tune them.
    std::atomic<bool> m_pauseAfterWork{true};
    std::atomic<int> m_workPauseMs{10};
    std::atomic<int> m_idlePauseMs{100};

private:
    void runLoop();
    // The loop also ends on an interruption request, so the thread registry can stop it.
    bool keepRunning() const { return m_working && !isInterruptionRequested(); }

    std::atomic<bool> m_processing{false};
    std::atomic<bool> m_working{false};
    std::atomic<bool> m_currentlyProcessing{false};
    // Set by run() as its last step: everything the loop did comes before it.
    std::atomic<bool> m_loopEnded{false};
};
