#include "toolkit/threads/WVThread.h"

#include <QCoreApplication>

WVThread::WVThread(QObject *parent) : QThread(parent) {}

WVThread::~WVThread()
{
    m_working = false;
    requestInterruption();
    if (isRunning() && currentThread() != this)
        wait();
    // QThread::wait (here or the owner's) orders the loop's end before this point, through a wait
    // condition the thread sanitizer does not see; the loop's own last store says so in a way it does.
    m_loopEnded.load(std::memory_order_acquire);
}

void WVThread::init()
{
    m_working = true;
    start(QThread::InheritPriority);
}

void WVThread::initAndStart()
{
    init();
    m_processing = true;
}

void WVThread::finish()
{
    endwork();
    m_working = false;
}

void WVThread::run()
{
    runLoop();
    m_loopEnded.store(true, std::memory_order_release);
}

void WVThread::runLoop()
{
    startwork();
    if (!m_working)
        return;
    while (keepRunning()) {
        if (m_processing) {
            m_currentlyProcessing = true;
            work();
            m_currentlyProcessing = false;
            if (m_pauseAfterWork && m_workPauseMs > 0)
                msleep(static_cast<unsigned long>(m_workPauseMs.load()));
        } else {
            msleep(static_cast<unsigned long>(qMax(0, m_idlePauseMs.load())));
        }
        QCoreApplication::processEvents();
        emit idle();
    }
}
