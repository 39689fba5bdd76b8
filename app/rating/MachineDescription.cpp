/*
 * Describes the processor and the graphics cards of a Linux machine from the text files the kernel
 * exposes. For graphics, the card folders are listed, each card's numeric vendor and device ids
 * are read, and the pci.ids text turns them into a readable name. Files that cannot be opened
 * cause no error: they yield empty text, which becomes a skipped card, a name made of the bare ids
 * or a size of 0. No results are kept between calls.
 */
#include "app/rating/MachineDescription.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

// A missing file and an empty one look the same to the caller.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

// "0x10de" -> "10de"
QString bareId(const QString &id)
{
    return id.startsWith(QLatin1String("0x")) ? id.mid(2).toLower() : id.toLower();
}

// Gives the first bracketed part: "GX1 [Model 7]" yields "Model 7". Empty brackets do not match.
QString bracketed(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\]]+)\\]"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Distributions keep the list in one of these two places; the first that opens is used, and
// without either the text is empty.
QString pciIdsText()
{
    for (const QString &path : {QStringLiteral("/usr/share/misc/pci.ids"), QStringLiteral("/usr/share/hwdata/pci.ids")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return QString();
}

} // namespace

namespace MachineDescription {

// Returns the first "model name" entry, although the file repeats it for each logical processor.
QString processorBrand(const QString &cpuInfoPath)
{
    QFile file(cpuInfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // "model name\t: <brand>"; read line by line, since /proc files report no size.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // Only the first colon separates key and value, so a brand that contains a colon stays
        // whole.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == QLatin1String("model name"))
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

QList<GraphicsAdapter> graphicsAdapters(const QString &drmFolder)
{
    QList<GraphicsAdapter> adapters;
    // Anchored at both ends to leave out connector folders such as "card0-HDMI-A-1".
    static const QRegularExpression cardName(QStringLiteral("^card\\d+$"));
    QStringList cards = QDir(drmFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    cards = cards.filter(cardName);
    // Sorted by number, since as text "card10" would come before "card2". The filter above
    // guarantees digits after the four letters.
    std::sort(cards.begin(), cards.end(), [](const QString &a, const QString &b) {
        return a.mid(4).toInt() < b.mid(4).toInt();
    });
    // Loaded at the first card that has both ids and reused for the next ones, so a machine
    // without such a card does not read the large list.
    QString ids;
    for (const QString &card : cards) {
        const QString device = drmFolder + QLatin1Char('/') + card + QStringLiteral("/device/");
        const QString vendorId = bareId(readTrimmed(device + QStringLiteral("vendor")));
        const QString deviceId = bareId(readTrimmed(device + QStringLiteral("device")));
        // A card without PCI ids, such as a virtual one, is left out.
        if (vendorId.isEmpty() || deviceId.isEmpty())
            continue;
        if (ids.isEmpty())
            ids = pciIdsText();
        GraphicsAdapter adapter;
        adapter.name = adapterNameFromIds(ids, vendorId, deviceId);
        // Yields, for example, "PCI 1234:5abc" when the list is absent or does not know the card.
        if (adapter.name.isEmpty())
            adapter.name = QStringLiteral("PCI %1:%2").arg(vendorId, deviceId);
        // Not every driver provides these files; a missing one gives empty text and so 0, which
        // here means unknown as well as none.
        adapter.dedicatedBytes = readTrimmed(device + QStringLiteral("mem_info_vram_total")).toULongLong();
        adapter.sharedBytes = readTrimmed(device + QStringLiteral("mem_info_gtt_total")).toULongLong();
        adapters.append(adapter);
    }
    return adapters;
}

// Relies on the list's layout: vendors start at the margin, their devices follow after one tab and
// subsystems after two. With "1234  Example Corp [Ex/Am]" and below it "5678  GX1 [Model 7]", the
// ids 1234 and 5678 give "Ex Model 7".
QString adapterNameFromIds(const QString &pciIds, const QString &vendorId, const QString &deviceId)
{
    QString vendor;
    bool inVendor = false;
    const QVector<QStringRef> lines = pciIds.splitRef(QLatin1Char('\n'));
    for (const QStringRef &line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (!line.startsWith(QLatin1Char('\t'))) {
            if (inVendor)
                return QString(); // the vendor's devices ended without the device
            if (line.left(4).compare(vendorId, Qt::CaseInsensitive) == 0) {
                inVendor = true;
                const QString vendorName = line.mid(4).trimmed().toString();
                const QString shortName = bracketed(vendorName);
                // Without brackets the first word stands for the vendor, "Example" for "Example
                // Corp"; with them, the part before the first slash.
                vendor = shortName.isEmpty() ? vendorName.section(QLatin1Char(' '), 0, 0)
                                             : shortName.section(QLatin1Char('/'), 0, 0);
            }
            continue;
        }
        // Device ids repeat among vendors, so a match counts only inside the right vendor's block.
        if (inVendor && !line.startsWith(QLatin1String("\t\t"))
            && line.mid(1, 4).compare(deviceId, Qt::CaseInsensitive) == 0) {
            const QString deviceName = line.mid(5).trimmed().toString();
            const QString model = bracketed(deviceName);
            return vendor + QLatin1Char(' ') + (model.isEmpty() ? deviceName : model);
        }
    }
    return QString();
}

} // namespace MachineDescription
