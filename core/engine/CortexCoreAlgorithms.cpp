// The engine's list of custom algorithms and their current values.
#include "core/engine/CortexCore.h"

#include <QThread>

void CortexCore::addCustomBCIAlgorithm(CustomBCIAlgorithm *algorithm)
{
    if (!algorithm)
        return;
    // Only the algorithm's own thread may hand it over to the engine's.
    if (algorithm->thread() != thread() && algorithm->thread() == QThread::currentThread())
        algorithm->moveToThread(thread());
    onEngineThread([&] {
        algorithm->setParent(this);
        algorithm->setCurrentValues(&m_currentValues);
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_customAlgorithms.append(algorithm);
    });
}

bool CortexCore::removeCustomBCIAlgorithm(const QString &name)
{
    return onEngineThread([&] {
        CustomBCIAlgorithm *removed = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            for (int i = 0; i < m_customAlgorithms.size(); ++i) {
                if (m_customAlgorithms[i]->name() == name) {
                    removed = m_customAlgorithms.takeAt(i);
                    break;
                }
            }
        }
        if (!removed)
            return false;
        // Another thread may still hold the pointer from getCustomAlgoritms for a moment.
        removed->setCurrentValues(nullptr);
        removed->deleteLater();
        return true;
    });
}

void CortexCore::clearCustomBCIAlgorithms()
{
    onEngineThread([&] {
        QList<CustomBCIAlgorithm *> removed;
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            removed.swap(m_customAlgorithms);
        }
        {
            OwnedMutex::Locker lock(m_dataMutex);
            m_currentValues.clear();
        }
        for (CustomBCIAlgorithm *algorithm : qAsConst(removed)) {
            algorithm->setCurrentValues(nullptr);
            algorithm->deleteLater();
        }
    });
}
