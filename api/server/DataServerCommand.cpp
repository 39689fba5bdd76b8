/*
 * Gives data commands their shared guards, the conversion of sample blocks to JSON and a detour to
 * the GUI thread. A command calls the guards first and returns as soon as one gives true, the
 * "error" being in its result by then.
 */
#include "api/server/DataServerCommand.h"

#include "api/server/ReplyText.h"
#include "core/engine/CortexCore.h"
#include "core/engine/OwnerThreadCalls.h"

#include <QThread>

DataServerCommand::DataServerCommand(QObject *parent, HTWSCommandCategory *category)
    : HTWSCommand(parent, category)
{
}

// A core that was not set counts as no device.
bool DataServerCommand::requireDevice(QJsonObject &result) const
{
    if (m_core && m_core->isDeviceStarted())
        return false;
    result.insert(QStringLiteral("error"), QStringLiteral("Device is not connected"));
    return true;
}

bool DataServerCommand::requireGrabMode(QJsonObject &result) const
{
    if (m_core && m_core->isDataGrabModeEnabled())
        return false;
    result.insert(QStringLiteral("error"),
                  QStringLiteral("For general optimisation this data is available in data grab mode only. Use command "
                                 "'enableDataGrabMode' to start grabbing data history"));
    return true;
}

// 1.239 gives 123 hundredths and so 1.23; -1.239 gives -1.23.
double DataServerCommand::truncateToHundredths(float value)
{
    return hundredths(value) / 100.0;
}

QJsonArray DataServerCommand::matrixToJson(const QVector<QVector<float>> &block)
{
    QJsonArray channels;
    for (const QVector<float> &channel : block) {
        // A channel without samples still adds an empty array, so positions keep matching the
        // channels.
        QJsonArray samples;
        for (float value : channel)
            samples.append(truncateToHundredths(value));
        channels.append(samples);
    }
    return channels;
}

QJsonValue DataServerCommand::matrixValue(const QVector<QVector<float>> &block)
{
    if (ReplyText *reply = ReplyText::current())
        return reply->add(matrixJsonText(block));
    return matrixToJson(block);
}

bool DataServerCommand::onGuiThread(const std::function<void()> &work) const
{
    // Work already on that thread runs directly: handing it over and waiting would block the very
    // thread that has to run it.
    if (!m_guiCalls || QThread::currentThread() == m_guiCalls->thread()) {
        work();
        return true;
    }
    return m_guiCalls->run(work);
}
