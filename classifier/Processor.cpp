/*
 * Registers the result map for queued signals and stores the training's two threads.
 */
#include "classifier/Processor.h"

#include <QMetaType>

Processor::Processor(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<ProcessResult>("ProcessResult");
}

void Processor::setThread(QThread *thread)
{
    m_homeThread = QObject::thread();
    m_thread = thread;
}
