#pragma once

#include "api/server/HTWSCommand.h"

#include <QJsonArray>
#include <QVector>

#include <cmath>
#include <functional>
#include <limits>

class CortexCore;
class OwnerThreadCalls;

// Base of the data server's commands: the engine, the two guards most data commands start with,
// the conversion of channel-wise blocks to JSON, and a way to run work on the GUI thread.
class DataServerCommand : public HTWSCommand
{
    Q_OBJECT
public:
    DataServerCommand(QObject *parent, HTWSCommandCategory *category);

    void setCore(CortexCore *core) { m_core = core; }
    CortexCore *core() const { return m_core; }
    // Set by the data server: objects of the GUI thread (settings, screens, the model's own state)
    // are read and changed there, never from a connection thread.
    void setGuiCalls(OwnerThreadCalls *calls) { m_guiCalls = calls; }

    // True (and "error" set) when no device runs: the command must stop.
    bool requireDevice(QJsonObject &result) const;
    // True (and "error" set) when the data-grab mode is off: the command must stop.
    bool requireGrabMode(QJsonObject &result) const;

    // One inner array per channel; each sample truncated toward zero to two decimals. NaN gives 0,
    // values beyond what 32 bits of hundredths hold give the nearest limit.
    static QJsonArray matrixToJson(const QVector<QVector<float>> &block);
    // The same matrix for a reply: written straight into text when a ReplyText is open on this
    // thread (the servers open one per reply), as matrixToJson otherwise.
    static QJsonValue matrixValue(const QVector<QVector<float>> &block);
    static double truncateToHundredths(float value);
    // The value in whole hundredths, truncated toward zero, NaN as 0, clamped to 32 bits. Inline:
    // a large reply calls it for every sample.
    static qint32 hundredths(float value)
    {
        // The product is formed in single precision, as the clients have always received it.
        const float product = value * 100.0f;
        if (std::isnan(product))
            return 0;
        constexpr float upper = 2147483520.0f; // the largest float below 2^31
        constexpr float lower = -2147483648.0f;
        if (product >= upper)
            return std::numeric_limits<qint32>::max();
        if (product <= lower)
            return std::numeric_limits<qint32>::min();
        return static_cast<qint32>(product);
    }

protected:
    // Runs `work` on the GUI thread and waits for it (at once when already there or when no GUI
    // calls were set). False when the work was dropped without running (shut-down).
    bool onGuiThread(const std::function<void()> &work) const;

    CortexCore *m_core = nullptr;

private:
    OwnerThreadCalls *m_guiCalls = nullptr;
};
