/*
 * Checks the reading, filtering and saving of EDF recordings against independent answers: MNE's
 * reading, scipy's filtering, and headers read by Python scripts run as child processes. Before a
 * test runs, a known 20-second, two-channel recording is written afresh. Most tests then open a
 * provider on it, filter it into a temporary copy, and compare samples, header texts or file
 * bytes. Once a copy exists the provider's sample reads come from the copy, so the original
 * samples must be fetched before filtering. The last tests call the filter tool directly on
 * vectors, without a file.
 */
#include "records/DataFilterTool.h"
#include "records/EDFDataProvider.h"
#include "records/EDFReader.h"
#include "records/EDFWriter.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using Channels = QVector<QVector<float>>;
using Steps = QList<QStringList>; // ["highpass", "1.0"], ["notch", "50", "1"]

// 125 samples a second for 20 seconds give 2500 samples per channel, the end that the read tests
// below count against.
constexpr float Rate = 125.0f;
constexpr int Seconds = 20;
constexpr int Length = int(Rate) * Seconds;

// A test recording: a 6 Hz rhythm, 50 Hz mains, a slow drift and 30 Hz activity, per channel
// shifted in phase and offset.
float sampleAt(int channel, int i)
{
    // Only the 6 Hz term takes the channel as a phase, in radians, and only the last term shifts
    // the level; the other three are alike in both channels. Channel 1 at sample 0 is 150 * sin(1)
    // + 20, about 146.2, while channel 0 starts at 0, so swapped channels are noticed.
    const double t = i / double(Rate);
    return float(150 * std::sin(2 * M_PI * 6 * t + channel) + 60 * std::sin(2 * M_PI * 50 * t)
                 + 80 * std::sin(2 * M_PI * 0.4 * t) + 30 * std::sin(2 * M_PI * 30 * t) + 20 * channel);
}

// Onsets are given in milliseconds here, while the provider returns markers keyed in seconds:
// 12500 becomes 12.5.
struct Annotation
{
    QString text;
    int onsetMs;
};

// A failing QVERIFY in here returns from this helper only. The failure is recorded for the running
// test, but the caller carries on after the call.
void writeRecording(const QString &path, const QMap<QString, float> &prefilters,
                    const QVector<Annotation> &annotations = {})
{
    EDFWriter writer(path, {"O1", "O2"}, int(Rate), prefilters);
    QVERIFY(writer.isFileOpen());
    writer.setPatientName("Ivan Petrov");
    writer.setPatientGender(1);
    writer.setPatientData(1951, 8, 2);
    writer.setStartDateTime(QDateTime(QDate(2021, 6, 15), QTime(9, 30, 12, 250)));
    writer.setEquipmentInfo("Belt v2");
    // One second of samples per channel, reused for each write. The inner loops overwrite it
    // completely, and second * 125 + i keeps the signal continuous over the block borders: block 3
    // starts at sample 375.
    Channels block(2, QVector<float>(int(Rate)));
    for (int second = 0; second < Seconds; ++second) {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < int(Rate); ++i)
                block[channel][i] = sampleAt(channel, second * int(Rate) + i);
        writer.writeData(block);
    }
    // Annotations go in with the order of the list, which matters when two share an onset. They
    // have to be added before the writer is closed.
    for (const Annotation &annotation : annotations)
        writer.addAnnotation(annotation.text, annotation.onsetMs, 0);
    // Closing explicitly makes a failure to finish the file show up here rather than in a later
    // read.
    QVERIFY(writer.close());
}

// The identification fields and per-signal prefilter texts of a file's header, as stored.
QJsonObject readHeader(const QString &path)
{
    // A failed script only logs its error output. Output that is not valid JSON gives an empty
    // object, so the caller's comparisons fail instead of this helper.
    const auto result = TestSupport::runReference("edf_patient_and_prefilters.py", {path});
    if (result.exitCode != 0)
        qWarning() << result.err;
    return QJsonDocument::fromJson(result.out).object();
}

// MNE's reading of one file: samples in uV with the stored sign, annotations.
QJsonObject readWithMne(const QString &path)
{
    // The script answers with an array that has one entry per file, and one path is passed, so
    // entry 0 is the answer. With no output this yields an empty object.
    const auto result = TestSupport::runReference("edf_mne_read.py", {path});
    if (result.exitCode != 0)
        qWarning() << result.err;
    return QJsonDocument::fromJson(result.out).array().at(0).toObject();
}

// A factor of -1 turns the stored, negated samples back into the sign that the provider returns.
QVector<float> toFloats(const QJsonArray &values, float factor = 1.0f)
{
    QVector<float> result;
    for (const QJsonValue &value : values)
        result.append(float(value.toDouble()) * factor);
    return result;
}

// The largest difference between two vectors of the same length; infinite when the lengths differ.
double maxDifference(const QVector<float> &a, const QVector<float> &b)
{
    // Infinity fails any "less than tolerance" check, so callers need no separate length test to
    // catch a short read. Two empty vectors count as equal and give 0.
    if (a.size() != b.size())
        return INFINITY;
    double largest = 0;
    for (int i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(double(a[i]) - double(b[i])));
    return largest;
}

// scipy's answer for the data through the steps, after scaling by the gain.
Channels scipyChain(const Channels &data, float rate, double gain, const Steps &steps)
{
    QJsonArray stepArray, dataArray;
    // The name stays a string and the remaining entries become numbers: ["notch", "50", "1"] is
    // sent as ["notch", 50, 1]. Each step needs at least a name, since first() may not be called
    // on an empty list.
    for (const QStringList &step : steps) {
        QJsonArray entry{step.first()};
        for (int i = 1; i < step.size(); ++i)
            entry.append(step.at(i).toDouble());
        stepArray.append(entry);
    }
    for (const QVector<float> &channel : data) {
        QJsonArray values;
        for (float value : channel)
            values.append(double(value));
        dataArray.append(values);
    }
    const QJsonObject request{{"rate", double(rate)}, {"gain", gain}, {"steps", stepArray}, {"data", dataArray}};
    const auto result = TestSupport::runReference("filter_chain.py", {}, QJsonDocument(request).toJson());
    Channels filtered;
    // An empty result stands for failure, so callers check the channel count before they index
    // into it.
    if (result.exitCode != 0) {
        qWarning() << result.err;
        return filtered;
    }
    // The script prints one line per channel. Trimming removes the final line break, which would
    // otherwise split off an extra, empty channel.
    for (const QByteArray &line : result.out.trimmed().split('\n')) {
        QVector<float> channel;
        for (double value : TestSupport::parseNumbers(line))
            channel.append(float(value));
        filtered.append(channel);
    }
    return filtered;
}

// A file that cannot be opened gives the same empty bytes as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One step of the EDF sample grid: the writer maps about 1 uV to one digital step.
constexpr double OneStep = 1.01;
// One step, and a little for single-precision filtering.
constexpr double SampleTolerance = 1.05;

} // namespace

// Qt Test uses one object for the whole run, so the members below outlive a single test, while
// init() runs before each test function and each data row.
class EdfProviderTest : public QObject
{
    Q_OBJECT
private:
    // Shared by the whole run and deleted with the object. init() resets only rec.edf, so tests
    // that need another file give it a name of its own.
    QTemporaryDir m_dir;
    QString m_file;
    QJsonObject m_mneRecording; // MNE's reading of the test recording, whose samples never change

    // The script runs on the first call and the result is kept, because init() writes the same
    // content each time. Within a test, call this before a save replaces the file, or a filtered
    // recording would be kept for the tests that follow. An empty answer is not kept, so a failed
    // run is tried again.
    const QJsonObject &mneRecording()
    {
        if (m_mneRecording.isEmpty())
            m_mneRecording = readWithMne(m_file);
        return m_mneRecording;
    }

private slots:
    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("rec.edf"));
        // A test may have saved a filtered version over this file, so it is removed and written
        // anew.
        QFile::remove(m_file);
        // Two texts share the onset 12500 ms, carry blanks at opposite ends and come before the
        // earlier "Blink". The marker test relies on all three: the shared onset, the blanks and
        // the unsorted order.
        writeRecording(m_file, {{"HP", 2.0f}, {"LP", 40.0f}},
                       {{" Eyes open", 12500}, {"Eyes closed ", 12500}, {"Blink", 3000}});
    }

    void describesTheFile()
    {
        EDFDataProvider provider(m_file);
        QVERIFY(provider.isValid());
        QCOMPARE(provider.path(), m_file);
        QCOMPARE(provider.getSamplingRate(), Rate);
        QCOMPARE(provider.getDurationSeconds(), float(Seconds));
        QCOMPARE(provider.getDurationSamples(), Length);
        QCOMPARE(provider.getChannelCount(), 2);
        QCOMPARE(provider.getChannelNames(), QStringList({"O1", "O2"}));
        QCOMPARE(provider.getChannelTypes(), QStringList({"EEG", "EEG"}));
        QCOMPARE(provider.getPrefilters(), (QMap<QString, float>{{"HP", 2.0f}, {"LP", 40.0f}}));
        QVERIFY(!provider.isFiltered());
    }

    void sampleReads_data()
    {
        // The columns "from" and "to" are the expected half-open range within the whole channel; 0
        // to 0 means an empty answer. A count of -1 asks for the rest of the channel.
        QTest::addColumn<uint>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("whole channel") << 0u << -1 << 0 << Length;
        QTest::newRow("from 100 to the end") << 100u << -1 << 100 << Length;
        QTest::newRow("count from a later start") << 100u << 50 << 100 << 150;
        // Starting at 2490, 50 samples would end at 2540. Only the 10 up to 2500 exist, and those
        // are returned without padding.
        QTest::newRow("count past the end is cut") << uint(Length - 10) << 50 << Length - 10 << Length;
        QTest::newRow("start at the end") << uint(Length) << -1 << 0 << 0;
        QTest::newRow("start beyond the end") << uint(Length + 5) << 10 << 0 << 0;
        QTest::newRow("nothing asked") << 7u << 0 << 0 << 0;
    }

    // Samples against MNE's reading of the same file (which sees the stored, negated values).
    void sampleReads()
    {
        QFETCH(uint, start);
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, to);
        const QJsonObject &mne = mneRecording();
        QCOMPARE(mne["n_times"].toInt(), Length);
        EDFDataProvider provider(m_file);
        for (int channel = 0; channel < 2; ++channel) {
            // MNE's channel is sign-flipped in full and then cut to the expected range, so the
            // provider's handling of start and count is checked against plain slicing.
            const QVector<float> expected = toFloats(mne["data"].toArray()[channel].toArray(), -1.0f).mid(from, to - from);
            const QVector<float> read = provider.getSingleChannelDataSamples(uint(channel), start, count);
            QCOMPARE(read.size(), to - from);
            // Both sides scale the same stored integers, so only rounding in the conversion may
            // differ. That is why the limit is far below one digital step.
            QVERIFY(maxDifference(read, expected) < 1e-3);
        }
        const Channels all = provider.getDataSamples(start, count);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[1], provider.getSingleChannelDataSamples(1, start, count));
    }

    void readsBySeconds()
    {
        EDFDataProvider provider(m_file);
        // Seconds become samples at 125 Hz: 0.8 s is sample 100 and 0.4 s is 50 samples.
        QCOMPARE(provider.getSingleChannelData(0, 0.8, 0.4), provider.getSingleChannelDataSamples(0, 100, 50));
        // 19.5 s is 2437.5 samples, and the start is cut down to 2437. A duration of 0 reads to
        // the end, as a count of -1 does.
        QCOMPARE(provider.getSingleChannelData(1, 19.5, 0), provider.getSingleChannelDataSamples(1, 2437, -1));
        const Channels all = provider.getData(1.0, 2.0);
        QCOMPARE(all.size(), 2);
        // The second argument is a duration, not an end time: 1.0 and 2.0 give 250 samples from
        // sample 125, not 125 samples.
        QCOMPARE(all[0], provider.getSingleChannelDataSamples(0, 125, 250));
        // The comparisons above only set one provider call against another. This one ties position
        // and sign to the formula the file was written from, within the rounding of storage.
        QVERIFY(maxDifference(all[0].mid(0, 5), {sampleAt(0, 125), sampleAt(0, 126), sampleAt(0, 127),
                                                 sampleAt(0, 128), sampleAt(0, 129)}) < OneStep);
    }

    void anUnreadableFileAnswersEmpty()
    {
        const QString missing = m_dir.filePath("missing.edf");
        EDFDataProvider provider(missing);
        QVERIFY(!provider.isValid());
        QCOMPARE(provider.path(), QString());
        QCOMPARE(provider.getChannelCount(), 0);
        QCOMPARE(provider.getSamplingRate(), 0.0f);
        QVERIFY(provider.getChannelNames().isEmpty());
        QVERIFY(provider.getChannelTypes().isEmpty());
        QVERIFY(provider.getMarkers().isEmpty());
        QVERIFY(provider.getSingleChannelDataSamples(0, 0, -1).isEmpty());
        QVERIFY(provider.getDataSamples(0, -1).isEmpty());
        // Filtering without an open file must do nothing: the calls after it report failure, and
        // the directory listing shows that no copy was made.
        provider.applyFilters(1.0, 0, 0, 1.0);
        QVERIFY(!provider.saveChanges());
        QVERIFY(!provider.reopenFile());
        // The wildcard would match both a newly created missing.edf and a copy named after it.
        QCOMPARE(QDir(m_dir.path()).entryList({"missing*"}, QDir::Files), QStringList());
    }

    void markersTakeTheLastTextAtAnOnset()
    {
        EDFDataProvider provider(m_file);
        const QMap<double, QString> markers = provider.getMarkers();
        // Of the two texts at 12.5 s the one added last remains, without its trailing blank. Both
        // onsets are exact in binary, so comparing the double keys is reliable.
        QCOMPARE(markers, (QMap<double, QString>{{3.0, "Blink"}, {12.5, "Eyes closed"}}));
    }

    void closeAndReopen()
    {
        EDFDataProvider provider(m_file);
        provider.closeFile();
        QVERIFY(!provider.isValid());
        // Closing a provider that is already closed must be harmless, and the path must survive it
        // so that the reopen below works.
        provider.closeFile();
        QVERIFY(!provider.isValid());
        QVERIFY(provider.reopenFile());
        QVERIFY(provider.isValid());
        QCOMPARE(provider.getSingleChannelDataSamples(0, 0, 3).size(), 3);
    }

    // The copy is the file through high-pass, low-pass and notch in that order, state carried
    // across the one-second chunks: scipy filtering the whole signal at once agrees.
    void filteredCopyMatchesScipy()
    {
        EDFDataProvider provider(m_file);
        // Read before filtering, since the same call returns the copy's samples afterwards. These
        // values have already been rounded by storage, so scipy starts from the same input as the
        // filter.
        const Channels original = provider.getDataSamples(0, -1);
        // The arguments are high-pass, low-pass, band-stop and gain. A frequency of 0 leaves that
        // filter out, and a gain of 1 leaves the scale alone.
        provider.applyFilters(1.0, 45.0, 50.0, 1.5);
        QVERIFY(provider.isFiltered());
        QCOMPARE(provider.copyPath(), m_file + ".temp.edf");
        QVERIFY(QFile::exists(provider.copyPath()));

        const Channels expected = scipyChain(original, Rate, 1.5,
                                             {{"highpass", "1.0"}, {"lowpass", "45.0"}, {"notch", "50.0", "1.0"}});
        // Stops here when the script failed, before the loop indexes into an empty result.
        QCOMPARE(expected.size(), 2);
        const Channels copy = provider.getDataSamples(0, -1);
        const QJsonObject mneCopy = readWithMne(provider.copyPath());
        for (int channel = 0; channel < 2; ++channel) {
            QVERIFY2(maxDifference(copy[channel], expected[channel]) < SampleTolerance,
                     qPrintable(QString::number(maxDifference(copy[channel], expected[channel]))));
            // MNE reads the copy on its own, which shows that the filtered samples are in the file
            // on disk and not just in the provider's answers.
            const QVector<float> mne = toFloats(mneCopy["data"].toArray()[channel].toArray(), -1.0f);
            QVERIFY(maxDifference(copy[channel], mne) < 1e-3);
        }
        // The file's own description does not change.
        QCOMPARE(provider.getDurationSamples(), Length);
        // The provider goes on reporting the original's prefilters while filtered. The added
        // filters show up in the copy's header, which prefilterTextOfTheCopy() checks.
        QCOMPARE(provider.getPrefilters(), (QMap<QString, float>{{"HP", 2.0f}, {"LP", 40.0f}}));
    }

    void gainAloneScalesEverySample()
    {
        EDFDataProvider provider(m_file);
        const Channels original = provider.getDataSamples(0, -1);
        // With the three filters off, a gain other than 1 is enough to make a copy.
        provider.applyFilters(0, 0, 0, 2.0);
        QVERIFY(provider.isFiltered());
        const Channels doubled = provider.getDataSamples(0, -1);
        QCOMPARE(doubled.size(), 2);
        for (int channel = 0; channel < 2; ++channel) {
            QVector<float> twice = original[channel];
            for (float &value : twice)
                value *= 2;
            // A doubled value is rounded again to the copy's sample grid, so it may be off by up
            // to a step.
            QVERIFY(maxDifference(doubled[channel], twice) < OneStep);
        }
    }

    void prefilterTextOfTheCopy_data()
    {
        QTest::addColumn<QVariantList>("filters"); // high-pass, low-pass, band-stop, gain
        QTest::addColumn<QString>("text");
        // Filters added by the copy get the suffix 2 beside the file's own HP and LP, even the
        // band-stop, which has no earlier entry. Entries are sorted by key and each ends with a
        // blank.
        QTest::newRow("every filter") << QVariantList{1.0, 45.0, 50.0, 1.0}
                                      << "BS2:50.0Hz HP:2.0Hz HP2:1.0Hz LP:40.0Hz LP2:45.0Hz ";
        QTest::newRow("gain only") << QVariantList{0.0, 0.0, 0.0, 0.5} << "HP:2.0Hz LP:40.0Hz ";
        QTest::newRow("high-pass only") << QVariantList{0.5, 0.0, 0.0, 1.0} << "HP:2.0Hz HP2:0.5Hz LP:40.0Hz ";
    }

    // Read from the header bytes: the 80-character field holds the text padded with blanks.
    void prefilterTextOfTheCopy()
    {
        QFETCH(QVariantList, filters);
        QFETCH(QString, text);
        EDFDataProvider provider(m_file);
        provider.applyFilters(filters[0].toDouble(), filters[1].toDouble(), filters[2].toDouble(), filters[3].toDouble());
        const QJsonObject header = readHeader(provider.copyPath());
        const QJsonArray signalFields = header["signals"].toArray();
        // The loop below covers the two data channels only; annotation signals follow them in the
        // header and are not compared.
        QVERIFY(signalFields.size() > 2); // the channels, then the annotation signals
        for (int channel = 0; channel < 2; ++channel)
            QCOMPARE(signalFields[channel].toObject()["prefilter"].toString(), text.leftJustified(80, ' '));
    }

    // A file written without prefilters has the text "0"; a gain-only copy keeps it.
    void copyOfAFileWithoutPrefilters()
    {
        const QString path = m_dir.filePath("plain.edf");
        writeRecording(path, {});
        EDFDataProvider provider(path);
        provider.applyFilters(0, 0, 0, 3.0);
        const QJsonObject header = readHeader(provider.copyPath());
        QCOMPARE(header["signals"].toArray()[0].toObject()["prefilter"].toString(), QString("0").leftJustified(80, ' '));
    }

    void unfilteringDropsTheCopy()
    {
        EDFDataProvider provider(m_file);
        const QVector<float> original = provider.getSingleChannelDataSamples(0, 0, -1);
        provider.applyFilters(0, 10.0, 0, 1.0);
        const QString copyPath = provider.copyPath();
        QVERIFY(QFile::exists(copyPath));
        // Shows that the copy really differed. Without this, the equality at the end would hold
        // even if no filtering had taken place.
        QVERIFY(provider.getSingleChannelDataSamples(0, 0, -1) != original);
        // Three zeros and a gain of 1 ask for no change, which goes back to the original and
        // deletes the copy.
        provider.applyFilters(0, 0, 0, 1.0);
        QVERIFY(!provider.isFiltered());
        QVERIFY(!QFile::exists(copyPath));
        QCOMPARE(provider.getSingleChannelDataSamples(0, 0, -1), original);
    }

    void destructionRemovesAnUnsavedCopy()
    {
        // The path is kept outside the block because the provider, and with it copyPath(), is gone
        // when the file is looked for.
        QString copyPath;
        {
            EDFDataProvider provider(m_file);
            provider.applyFilters(1.0, 0, 0, 1.0);
            copyPath = provider.copyPath();
            QVERIFY(QFile::exists(copyPath));
        }
        QVERIFY(!QFile::exists(copyPath));
        QVERIFY(QFile::exists(m_file));
    }

    void saveChangesReplacesTheFile()
    {
        EDFDataProvider provider(m_file);
        QVERIFY(!provider.saveChanges()); // no copy yet
        provider.applyFilters(0, 20.0, 0, 1.0);
        const QString copyPath = provider.copyPath();
        // The bytes are taken before the save, as the copy no longer exists under its own name
        // afterwards. The file must then match them byte for byte.
        const QByteArray copyBytes = readAll(copyPath);
        const Channels filtered = provider.getDataSamples(0, -1);

        QVERIFY(provider.saveChanges());
        QCOMPARE(readAll(m_file), copyBytes);
        QVERIFY(!QFile::exists(copyPath));
        QVERIFY(!provider.isFiltered());
        QCOMPARE(provider.copyPath(), QString());
        QCOMPARE(provider.path(), m_file);
        // Reopening makes the following read come from the saved file, which must give the same
        // samples that the copy gave.
        QVERIFY(provider.reopenFile());
        QCOMPARE(provider.getDataSamples(0, -1), filtered);
        QVERIFY(!provider.saveChanges()); // the copy is gone
    }

    void saveChangesUnderANewName()
    {
        const QByteArray originalBytes = readAll(m_file);
        const QString target = m_dir.filePath("filtered.edf");
        EDFDataProvider provider(m_file);
        provider.applyFilters(0, 0, 0, 2.0);
        const Channels doubled = provider.getDataSamples(0, -1);
        QVERIFY(provider.saveChanges(target));
        QCOMPARE(readAll(m_file), originalBytes);
        // After saving under a new name the provider belongs to the target; the original keeps its
        // bytes.
        QCOMPARE(provider.path(), target);
        QVERIFY(provider.reopenFile()); // serves the saved file
        QCOMPARE(provider.getDataSamples(0, -1), doubled);
        QFile::remove(target);
    }

    // A failed replacement leaves the original in place and the copy where it was.
    void failedSaveKeepsTheOriginal_data()
    {
        QTest::addColumn<bool>("copyBecomesFolder");
        QTest::addColumn<QString>("newName");
        // An empty new name saves over the recording itself. The two rows cover both ways to save:
        // replacing the file and writing to a new path.
        QTest::newRow("rename over the file fails") << true << QString();
        QTest::newRow("target folder missing") << false << QStringLiteral("no/such/folder/out.edf");
    }

    void failedSaveKeepsTheOriginal()
    {
        QFETCH(bool, copyBecomesFolder);
        QFETCH(QString, newName);
        const QByteArray originalBytes = readAll(m_file);
        EDFDataProvider provider(m_file);
        provider.applyFilters(0, 20.0, 0, 1.0);
        const QString copyPath = provider.copyPath();
        if (copyBecomesFolder) {
            // Neither a rename nor a copy can move a folder onto the file.
            QVERIFY(QFile::remove(copyPath));
            QVERIFY(QDir().mkpath(copyPath + "/inside"));
        }
        // An empty name is passed on as an empty string, because joining it to the temporary
        // folder would name the folder itself.
        QVERIFY(!provider.saveChanges(newName.isEmpty() ? QString() : m_dir.filePath(newName)));
        QCOMPARE(readAll(m_file), originalBytes);
        QVERIFY(QFileInfo::exists(copyPath));
        // The provider must still know its copy after the failure, so the filtered data is not
        // lost.
        QCOMPARE(provider.copyPath(), copyPath);
        // Later tests filter the same rec.edf and so use the same copy path. A folder left there
        // would be in their way.
        if (copyBecomesFolder)
            QDir(copyPath).removeRecursively();
    }

    // The saved copy keeps the file's annotations and identification fields.
    void annotationsAndPatientSurviveASave()
    {
        // Both readings of the original are taken before the save overwrites it.
        const QJsonObject before = readHeader(m_file);
        const QJsonObject mneBefore = mneRecording();
        {
            EDFDataProvider provider(m_file);
            provider.applyFilters(1.0, 0, 0, 1.0);
            QVERIFY(provider.saveChanges());
        }
        {
            // The header's start time has whole seconds only, so the 250 ms can be checked only
            // through the reader. The blocks end the provider and the reader before the file is
            // opened again.
            EDFReader reader(m_file);
            QVERIFY(reader.open());
            QCOMPARE(reader.startDate(), QDateTime(QDate(2021, 6, 15), QTime(9, 30, 12, 250)));
        }
        EDFDataProvider saved(m_file);
        QCOMPARE(saved.getMarkers(), (QMap<double, QString>{{3.0, "Blink"}, {12.5, "Eyes closed"}}));
        const QJsonObject after = readHeader(m_file);
        QCOMPARE(after["patient"].toString(), before["patient"].toString());
        // Gender 1 is stored as F, the birth date as day, month name and year, and the blank in
        // the name as an underscore, since blanks separate the fields.
        QVERIFY(after["patient"].toString().startsWith("X F 02-AUG-1951 Ivan_Petrov"));
        // The first two blank-separated words are left out, and the rest of the recording field
        // must be unchanged.
        QCOMPARE(after["recording"].toString().section(' ', 2), before["recording"].toString().section(' ', 2));
        QCOMPARE(after["startdate"].toString(), QStringLiteral("15.06.21"));
        QCOMPARE(after["starttime"].toString(), QStringLiteral("09.30.12"));
        const QJsonObject mneAfter = readWithMne(m_file);
        // getMarkers() shows one text per onset, so this comparison is what proves that both
        // annotations at 12.5 s are still in the file.
        QCOMPARE(mneAfter["annotations"].toArray(), mneBefore["annotations"].toArray());
    }

    // Records of half a second: 625 samples at 250 Hz are two whole one-second chunks and a
    // half. The copy ends with the last whole chunk instead of running past the file.
    void aLastPartialSecondIsNotPadded()
    {
        const QString path = m_dir.filePath("halves.edf");
        // The arguments are samples per record, seconds per record, records and channels: 5
        // records of 125 samples make 625, and 125 samples in 0.5 s make 250 Hz.
        const auto made = TestSupport::runReference("make_edf.py", {path, "125", "0.5", "5", "2"});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        EDFDataProvider provider(path);
        QVERIFY(provider.isValid());
        QCOMPARE(provider.getDurationSamples(), 625);
        const QVector<float> original = provider.getSingleChannelDataSamples(1, 0, -1);
        QCOMPARE(original.size(), 625);
        provider.applyFilters(0, 0, 0, 2.0);
        const QVector<float> copy = provider.getSingleChannelDataSamples(1, 0, -1);
        // Two chunks of 250 samples are copied; the remaining 125 are left out, so the copy is
        // shorter than the original.
        QCOMPARE(copy.size(), 500);
        for (int i = 0; i < copy.size(); ++i)
            QVERIFY(std::abs(copy[i] - 2 * original[i]) < OneStep);
        // Sample 500 exists in the original but is the end of the copy, so reading from there
        // gives nothing.
        QVERIFY(provider.getSingleChannelDataSamples(1, 500, -1).isEmpty());
    }

    // A file of 250.5 Hz (two-second records of 501 samples): its filtered copy, and the file a
    // save makes of it, keep the rate in their headers and every sample.
    void aCopyKeepsARateThatIsNotAWholeNumber()
    {
        const QString path = m_dir.filePath("fractional.edf");
        const auto made = TestSupport::runReference("make_edf.py", {path, "501", "2", "5", "2"});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        EDFDataProvider provider(path);
        QVERIFY(provider.isValid());
        // 250.5 has an exact float value, so a rate rounded to 250 or 251 on the way would be
        // caught.
        QCOMPARE(provider.getSamplingRate(), 250.5f);
        provider.applyFilters(0, 0, 0, 2.0);
        QVERIFY(provider.saveChanges());
        QCOMPARE(provider.getSamplingRate(), 250.5f);

        const auto read = TestSupport::runReference("edf_records_read.py", {path});
        QVERIFY2(read.exitCode == 0, read.err.constData());
        const QJsonObject saved = QJsonDocument::fromJson(read.out).array().at(0).toObject();
        QCOMPARE(float(saved["rate"].toDouble()), 250.5f);
        // The same five records must come back: with 501 samples each that is 2505 per channel,
        // none dropped or padded although a second is not a whole number of samples.
        QCOMPARE(saved["records"].toInt(), 5);
        const QJsonArray data = saved["data"].toArray();
        QCOMPARE(data.size(), 2);
        for (int c = 0; c < 2; ++c) {
            // No sign factor is needed here, as this script's values are compared directly with
            // the expected positive ones. Channel 1 at sample 53 is 200 + 3, doubled to 406.
            const QVector<float> samples = toFloats(data[c].toArray());
            QCOMPARE(samples.size(), 5 * 501);
            // make_edf.py's channel c: (c + 1) * 100 + i % 50, here doubled.
            for (int i = 0; i < samples.size(); ++i)
                QVERIFY2(std::abs(samples[i] - 2.0f * float((c + 1) * 100 + i % 50)) < OneStep,
                         qPrintable(QStringLiteral("channel %1 sample %2: %3").arg(c).arg(i).arg(samples[i])));
        }
    }

    void filterToolMatchesScipy_data()
    {
        // The filter values are in the order the tool takes them, low-pass before high-pass,
        // unlike applyFilters(). The steps list the order of filtering, notch first, and a value
        // of 0 has no step.
        QTest::addColumn<QVariantList>("filters"); // low-pass, high-pass, notch
        QTest::addColumn<Steps>("steps");
        QTest::newRow("all three") << QVariantList{40.0, 2.0, 50.0}
                                   << Steps{{"notch", "50", "1"}, {"lowpass", "40"}, {"highpass", "2"}};
        QTest::newRow("high-pass") << QVariantList{0.0, 0.5, 0.0} << Steps{{"highpass", "0.5"}};
        QTest::newRow("notch and low-pass") << QVariantList{20.0, 0.0, 60.0}
                                            << Steps{{"notch", "60", "1"}, {"lowpass", "20"}};
    }

    void filterToolMatchesScipy()
    {
        QFETCH(QVariantList, filters);
        QFETCH(Steps, steps);
        QVector<float> data;
        // The formula counts 125 samples a second while the tool is told 250, so the 6 Hz rhythm
        // is filtered as 12 Hz. The comparison still holds because scipy gets the same samples and
        // rate.
        for (int i = 0; i < 2000; ++i)
            data.append(sampleAt(0, i));
        const QVector<float> input = data;
        const QVector<float> filtered = DataFilterTool::process(data, 250.0, filters[0].toFloat(),
                                                                filters[1].toFloat(), filters[2].toFloat());
        // The tool must return a new vector and leave its input as it was; scipy is given that
        // same data next.
        QCOMPARE(data, input);
        const Channels expected = scipyChain({data}, 250.0f, 1.0, steps);
        QCOMPARE(expected.size(), 1);
        // Single-precision filtering against double precision: a very low cut-off (0.5 Hz at
        // 250 Hz) puts the poles close to the unit circle, where float rounding shows most.
        const double peak = *std::max_element(data.begin(), data.end());
        // The limit grows with the signal. Channel 0 cannot exceed 150 + 60 + 80 + 30 = 320, so
        // the allowed difference stays at or below 0.16.
        QVERIFY2(maxDifference(filtered, expected[0]) < 5e-4 * peak,
                 qPrintable(QString::number(maxDifference(filtered, expected[0]))));
    }

    void filterToolWithoutFiltersCopies()
    {
        const QVector<float> data{1.0f, -2.5f, 3.25f};
        // With no filter on, the values must come back exactly, not just within a tolerance.
        QCOMPARE(DataFilterTool::process(data, 125.0, 0, 0, 0), data);
        // Empty input gives an empty result even with the three filters switched on.
        QCOMPARE(DataFilterTool::process({}, 125.0, 40, 2, 50), QVector<float>());
    }
};

// Runs without a GUI application, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(EdfProviderTest)
#include "tst_edfprovider.moc"
