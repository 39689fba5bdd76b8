#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// One graphics adapter as the system describes it.
struct GraphicsAdapter {
    QString name;
    quint64 dedicatedBytes = 0;
    quint64 sharedBytes = 0;
};

// The equipment rating: the processor's brand and the graphics adapters, each looked up in a
// benchmark table (":/benchmarks/cpu.txt", ":/benchmarks/gpu.txt": lines of a name, a tab and a
// mark, separated by CR LF), the best marks kept and everything reported as console statuses
// ("CPU", "CPUMark", "GPU", "GPU Shared", "GPU Dedicated", "GPU2" ..., "GPUMark"). Made once, on
// first use, before the application object exists; the values never change afterwards.
class WindowsSystemInfo : public QObject
{
    Q_OBJECT
public:
    static WindowsSystemInfo *instance();
    // Puts the rating of a described machine in place of this machine's (not owned; tests); null
    // brings this machine's back.
    static void setInstance(WindowsSystemInfo *info);

    // Rates the given machine against the given tables (instance() passes this machine's values).
    WindowsSystemInfo(const QString &processorBrand, const QList<GraphicsAdapter> &adapters,
                      const QString &cpuTablePath = QStringLiteral(":/benchmarks/cpu.txt"),
                      const QString &gpuTablePath = QStringLiteral(":/benchmarks/gpu.txt"),
                      QObject *parent = nullptr);

    int cpuMark() const { return m_cpuMark; }
    int gpuMark() const { return m_gpuMark; }
    // The normalised processor name when it was rated; empty otherwise.
    QString cpuName() const { return m_cpuName; }
    // The adapter line that gave the best mark; every adapter line (each ending with CR LF) when
    // none was rated.
    QString gpuName() const { return m_gpuName; }

    // The part before "@" without "(R)", "(TM)" and " CPU", trimmed.
    static QString normaliseProcessorName(QString name);
    // Without "(R)", "(TM)", " Graphics" and "NVIDIA", trimmed.
    static QString normaliseAdapterName(QString name);
    // Name (normalised with the processor rule) to mark; empty when the file cannot be read.
    static QMap<QString, int> loadTable(const QString &path);
    // The mark of the first key, in key order, equal to the name, then containing it, then
    // contained in it (all lower-cased); -1 when none or for an empty name.
    static int lookUp(const QMap<QString, int> &table, const QString &name);

private:
    int m_cpuMark = -1;
    int m_gpuMark = -1;
    QString m_cpuName;
    QString m_gpuName;
};
