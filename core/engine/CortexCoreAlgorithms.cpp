// The engine's list of custom algorithms and their current values.
#include "core/engine/CortexCore.h"

#include "core/algorithms/CustomMathAlgorithm.h"

#include <QThread>

namespace {
// The last holder may be another thread: the object then goes on its own thread.
void disposeAlgorithm(CustomBCIAlgorithm *algorithm)
{
    algorithm->setCurrentValues(nullptr);
    if (algorithm->thread() == QThread::currentThread())
        delete algorithm;
    else
        algorithm->deleteLater();
}
} // namespace

void CortexCore::addCustomBCIAlgorithm(CustomBCIAlgorithm *algorithm)
{
    if (!algorithm)
        return;
    // Only the algorithm's own thread may hand it over to the engine's.
    if (algorithm->thread() != thread() && algorithm->thread() == QThread::currentThread())
        algorithm->moveToThread(thread());
    onEngineThread([&] {
        algorithm->setParent(nullptr);
        algorithm->setCurrentValues(&m_currentValues);
        if (auto *formula = qobject_cast<CustomMathAlgorithm *>(algorithm)) {
            const auto stopped = m_stoppedFormulas.constFind(formula->formula());
            if (stopped != m_stoppedFormulas.constEnd())
                formula->keepStopped(stopped.value());
        }
        std::shared_ptr<CustomBCIAlgorithm> shared(algorithm, disposeAlgorithm);
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_customAlgorithms.append(shared);
    });
}

bool CortexCore::removeCustomBCIAlgorithm(const QString &name)
{
    return onEngineThread([&] {
        std::shared_ptr<CustomBCIAlgorithm> removed;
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
        // Values of the engine are read in its block step only.
        removed->setCurrentValues(nullptr);
        return true;
    });
}

void CortexCore::clearCustomBCIAlgorithms()
{
    onEngineThread([&] {
        QList<std::shared_ptr<CustomBCIAlgorithm>> removed;
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            removed.swap(m_customAlgorithms);
        }
        {
            OwnedMutex::Locker lock(m_dataMutex);
            m_currentValues.clear();
        }
        for (const auto &algorithm : qAsConst(removed))
            algorithm->setCurrentValues(nullptr);
    });
}
