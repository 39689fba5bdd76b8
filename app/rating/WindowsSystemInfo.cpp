/*
 * Turns a processor brand and a list of graphics adapters into two benchmark marks. The
 * constructor does the whole job in one pass: it loads both tables, normalises the names, looks
 * them up, and sends names, memory sizes and marks to GlobalConsole. The accessors then just
 * return what it stored. The shared object is built from MachineDescription's values on the first
 * request, unless a replacement has been set.
 */
#include "app/rating/WindowsSystemInfo.h"

#include "app/rating/MachineDescription.h"
#include "toolkit/console/GlobalConsole.h"

#include <QFile>
#include <QStringList>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// The shift divides by 1048576 and drops the remainder: 6442450944 bytes give "6144Mb", and
// anything under 1048576 bytes gives "0Mb".
QString megabytes(quint64 bytes)
{
    return QString::number(bytes >> 20) + QStringLiteral("Mb");
}

} // namespace

namespace {

WindowsSystemInfo *replacement = nullptr;

} // namespace

WindowsSystemInfo *WindowsSystemInfo::instance()
{
    // Checked before the static below, so while a replacement is set this call does not query the
    // machine.
    if (replacement)
        return replacement;
    // Built by the first call that gets this far and kept for the rest of the process; later calls
    // return the same pointer.
    static WindowsSystemInfo *info =
        new WindowsSystemInfo(MachineDescription::processorBrand(), MachineDescription::graphicsAdapters());
    return info;
}

void WindowsSystemInfo::setInstance(WindowsSystemInfo *info)
{
    replacement = info;
}

WindowsSystemInfo::WindowsSystemInfo(const QString &processorBrand, const QList<GraphicsAdapter> &adapters,
                                     const QString &cpuTablePath, const QString &gpuTablePath, QObject *parent)
    : QObject(parent)
{
    const QMap<QString, int> cpuTable = loadTable(cpuTablePath);
    const QMap<QString, int> gpuTable = loadTable(gpuTablePath);

    const QString processor = normaliseProcessorName(processorBrand);
    GlobalConsole::setStatus(QStringLiteral("CPU"), processor);
    const int cpuMark = lookUp(cpuTable, processor);
    // A mark of 0 counts as unrated, like -1; name and mark then keep their defaults and no
    // "CPUMark" status is sent.
    if (cpuMark > 0) {
        GlobalConsole::setStatus(QStringLiteral("CPUMark"), QString::number(cpuMark));
        m_cpuName = processor;
        m_cpuMark = cpuMark;
    }

    for (int i = 0; i < adapters.size(); ++i) {
        const GraphicsAdapter &adapter = adapters.at(i);
        // The first adapter has no number and the second is "GPU2", because the index is raised by
        // one.
        const QString key = i == 0 ? QStringLiteral("GPU") : QStringLiteral("GPU") + QString::number(i + 1);
        m_gpuName += adapter.name + LineBreak;
        GlobalConsole::setStatus(key, adapter.name);
        GlobalConsole::setStatus(key + QStringLiteral(" Shared"), megabytes(adapter.sharedBytes));
        GlobalConsole::setStatus(key + QStringLiteral(" Dedicated"), megabytes(adapter.dedicatedBytes));
    }

    int best = -1;
    // The split list is a separate copy, so m_gpuName can be overwritten inside the loop. The
    // empty piece after the last CR LF gets -1 from lookUp and is passed over.
    for (const QString &line : m_gpuName.split(LineBreak)) {
        const int mark = lookUp(gpuTable, normaliseAdapterName(line));
        // The strict comparison keeps the earlier adapter when two have the same mark.
        if (mark > 0 && mark > best) {
            best = mark;
            m_gpuName = line;
            GlobalConsole::setStatus(QStringLiteral("GPUMark"), QString::number(mark));
        }
    }
    m_gpuMark = best;
}

QString WindowsSystemInfo::normaliseProcessorName(QString name)
{
    // "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz" becomes "Intel Core i7-8700"; a name without "@"
    // is kept whole by this step.
    name = name.section(QLatin1Char('@'), 0, 0);
    name.remove(QStringLiteral("(R)")).remove(QStringLiteral("(TM)")).remove(QStringLiteral(" CPU"));
    return name.trimmed();
}

QString WindowsSystemInfo::normaliseAdapterName(QString name)
{
    name.remove(QStringLiteral("(R)")).remove(QStringLiteral("(TM)")).remove(QStringLiteral(" Graphics"));
    name.remove(QStringLiteral("NVIDIA"));
    return name.trimmed();
}

QMap<QString, int> WindowsSystemInfo::loadTable(const QString &path)
{
    QMap<QString, int> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(LineBreak);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        // Lines that do not split into exactly two parts are skipped. A mark that is not a number
        // becomes 0, and a repeated name keeps its last mark.
        if (parts.size() == 2)
            table.insert(normaliseProcessorName(parts.at(0)), parts.at(1).toInt());
    }
    return table;
}

int WindowsSystemInfo::lookUp(const QMap<QString, int> &table, const QString &name)
{
    if (name.isEmpty())
        return -1;
    const QString wanted = name.toLower();
    // Three separate passes make an exact match win over a partial one, wherever it stands in the
    // map. "GeForce GTX 1060 6GB" against the lone key "GeForce GTX 1060" is found only by the
    // third pass.
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (entry.key().toLower() == wanted)
            return entry.value();
    }
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (entry.key().toLower().contains(wanted))
            return entry.value();
    }
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (wanted.contains(entry.key().toLower()))
            return entry.value();
    }
    return -1;
}
