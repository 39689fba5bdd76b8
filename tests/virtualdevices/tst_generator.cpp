/*
 * Tests the signal generator at two levels: the device, ticked by hand on a manual clock, and the
 * waveform maker, called directly. At device level a test sets the clock, makes one tick and looks
 * at the block the spy caught. The first tick after new settings just takes the time, so tests
 * that count samples make that tick first. Sample values are held against reference scripts run as
 * separate processes, or against values worked out in the test. A function ending in _data fills
 * the table of rows for the test of the same name, and Qt Test runs it beforehand.
 */
#include "DeviceTestSupport.h"
#include "common/TestSupport.h"
#include "VirtualDevicesTest.h"

#include "devices/virtual/GeneratorVirtualDevice.h"
#include "devices/virtual/SamplePacer.h"
#include "toolkit/console/GlobalConsole.h"
#include "devices/virtual/WaveformMaker.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// Also the names a device has before settings arrive, in this order; generatorSettings compares
// them.
const QStringList SixNames{"O1", "T3", "Fp1", "Fp2", "T4", "O2"};

// A generator on a manual clock with a spy on its blocks.
struct GeneratorRig {
    // The order of the fields matters: the spy connects to the device, so the device must exist
    // first, and the clock is built before the device and outlives it because the device reads
    // time through the function the clock hands out.
    ManualClock clock;
    GeneratorVirtualDevice device;
    QSignalSpy blocks{&device, &KorvantisDevice::dataReady};

    GeneratorRig() { device.setClock(clock.function()); }

    // Samples emitted by one tick `ms` after the previous one.
    Block tickAfter(qint64 ms)
    {
        // The clock moves before the tick, so the device already sees the new time. A negative
        // `ms` steps the clock back.
        clock.now += ms;
        return tickDevice(&device, blocks);
    }

    // The samples of `ms` in ticks that each come as late as a tick may, joined channel-wise.
    Block tickFor(qint64 ms)
    {
        // One long tick would not do, because the device makes up for at most MaxCatchUpMs and
        // drops the rest. With that bound at 2000 ms, 32768 ms becomes 16 ticks of 2000 ms and one
        // of 768 ms. The device must have had its first tick already, or the first piece would
        // just take the time and its samples would be missing.
        Block joined;
        for (; ms > 0; ms -= SamplePacer::MaxCatchUpMs) {
            const Block block = tickAfter(std::min(ms, SamplePacer::MaxCatchUpMs));
            // Gives `joined` its channels on the first pass and changes nothing later, as long as
            // the channel count stays the same. A tick without a block would shrink it to nothing
            // and lose what was joined so far.
            joined.resize(block.size());
            for (int c = 0; c < block.size(); ++c)
                joined[c] += block[c];
        }
        return joined;
    }
};

// The second and the modulation frequency keep their defaults here; a test that needs them sets
// them afterwards.
WaveformParameters waveform(float rate, float base, float increment, float amplitude, int channels)
{
    WaveformParameters parameters;
    parameters.rate = rate;
    parameters.baseFrequency = base;
    parameters.frequencyIncrement = increment;
    parameters.amplitude = amplitude;
    parameters.channels = channels;
    return parameters;
}

// Lets the reference script compute the same waveform and reads its output as one line of numbers
// per channel. If the script fails, its error text goes to the log and the block holds whatever
// was printed, so callers compare the number of channels before they index into it. Values come
// back as float even when `precision` asks for float64.
Block referenceWaveform(const QString &precision, int type, const WaveformParameters &p,
                        float extra, quint32 counter, int samples)
{
    // Nine significant digits are enough to bring a float back unchanged from text, so the script
    // computes with the very same parameters.
    const QStringList arguments{precision,
                                QString::number(type),
                                QString::number(p.rate, 'g', 9),
                                QString::number(p.baseFrequency, 'g', 9),
                                QString::number(p.frequencyIncrement, 'g', 9),
                                QString::number(p.amplitude, 'g', 9),
                                QString::number(extra, 'g', 9),
                                QString::number(p.channels),
                                QString::number(counter),
                                QString::number(samples)};
    const TestSupport::ProcessResult result =
        TestSupport::runReference(QStringLiteral("generator_waveforms.py"), arguments);
    if (result.exitCode != 0)
        qWarning() << result.err;
    Block block;
    for (const QByteArray &line : result.out.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QVector<float> channel;
        for (double value : TestSupport::parseNumbers(line))
            channel.append(float(value));
        block.append(channel);
    }
    return block;
}

// The form the peak script reads on its standard input: one line per channel, nine digits per
// value so that no float changes on the way.
QByteArray channelLines(const Block &block)
{
    QByteArray text;
    for (const QVector<float> &channel : block) {
        for (float value : channel)
            text += QByteArray::number(double(value), 'g', 9) + ' ';
        text += '\n';
    }
    return text;
}

// The largest absolute value over all channels; an empty block gives 0, which fails the lower
// bounds it is checked against.
float largestMagnitude(const Block &block)
{
    float largest = 0;
    for (const QVector<float> &channel : block)
        for (float value : channel)
            largest = std::max(largest, std::fabs(value));
    return largest;
}

} // namespace

void VirtualDevicesTest::generatorTicks_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QVector<int>>("samples");

    // The first tick only takes the time; fractions of a sample are carried.
    QTest::newRow("125 Hz every 50 ms") << 125.0f << 50 << QVector<int>{0, 6, 6, 6, 7, 6, 6, 6, 7};
    // 125 Hz over 40 ms is exactly 5 samples, so nothing is carried; over 50 ms it is 6.25, and
    // the four quarters make the 7 in the row above.
    QTest::newRow("125 Hz every 40 ms") << 125.0f << 40 << QVector<int>{0, 5, 5, 5};
    QTest::newRow("250 Hz every 40 ms") << 250.0f << 40 << QVector<int>{0, 10, 10, 10, 10};
    QTest::newRow("250 Hz every 50 ms") << 250.0f << 50 << QVector<int>{0, 12, 13, 12, 13};
    // 10.24 samples are due per tick. The fraction grows to 0.96 after four ticks and passes 1 on
    // the fifth, which gives 11 and leaves 0.20; from there it takes four ticks to pass 1 again.
    QTest::newRow("256 Hz every 40 ms")
        << 256.0f << 40 << QVector<int>{0, 10, 10, 10, 10, 11, 10, 10, 10, 11};
    QTest::newRow("1000 Hz every 40 ms") << 1000.0f << 40 << QVector<int>{0, 40, 40};
    QTest::newRow("1000 Hz every 3 ms") << 1000.0f << 3 << QVector<int>{0, 3, 3};
}

void VirtualDevicesTest::generatorTicks()
{
    QFETCH(float, rate);
    QFETCH(int, intervalMs);
    QFETCH(QVector<int>, samples);

    GeneratorRig rig;
    rig.device.setSettings(rate, 10, 0, 250, SixNames, GeneratorSignal::Sine, 0);
    QVector<int> emitted;
    for (int i = 0; i < samples.size(); ++i) {
        const Block block = rig.tickAfter(intervalMs);
        // A tick that makes no samples may bring no block at all, so the channel count is checked
        // just when there is one. blockLength then counts the empty block as 0, which is what the
        // rows expect of the first tick.
        if (!block.isEmpty())
            QCOMPARE(block.size(), 6);
        emitted.append(blockLength(block));
    }
    QCOMPARE(emitted, samples);
}

void VirtualDevicesTest::generatorCarryDoesNotDrift()
{
    // Irregular ticks for a simulated half hour: the samples made follow the elapsed time.
    const float rates[] = {125.0f, 256.0f, 1000.0f};
    for (float rate : rates) {
        GeneratorRig rig;
        rig.device.setSettings(rate, 10, 0, 1, {"A"}, GeneratorSignal::Meander, 0);
        rig.tickAfter(0);
        // Taken after the first tick, because that tick made no samples and elapsed time counts
        // from it.
        const qint64 start = rig.clock.now;
        qint64 made = 0;
        // The remainder takes each value from 0 to 22 once in 23 ticks, as 7919 and 23 share no
        // factor. Intervals thus run from 40 to 62 ms, 51 ms on average, and 36000 of them make
        // about 30.6 minutes. All stay far below the catch-up bound, so no samples are left out on
        // purpose.
        for (int i = 0; i < 36000; ++i)
            made += blockLength(rig.tickAfter(40 + (i * 7919) % 23));
        const double due = double(rig.clock.now - start) * rate / 1000.0;
        // At any moment less than one sample waits in the carry, so the count may differ from the
        // time by one at most. A fraction lost or rounded at each tick would add up over 36000
        // ticks and break this.
        QVERIFY2(std::fabs(double(made) - due) <= 1.0,
                 qPrintable(QStringLiteral("%1 Hz: %2 made, %3 due").arg(rate).arg(made).arg(due)));
    }
}

void VirtualDevicesTest::generatorTimingRestarts()
{
    GeneratorRig rig;
    rig.device.setSettings(125, 10, 0, 250, SixNames, GeneratorSignal::Sine, 0);
    rig.tickAfter(0);
    QCOMPARE(blockLength(rig.tickAfter(50)), 6);

    // New settings: the next tick only takes the time, the carry goes on.
    rig.device.setSettings(125, 12, 0, 250, SixNames, GeneratorSignal::Sine, 0);
    // The 50 ms since the last tick are given up here, not added to the next block.
    QCOMPARE(blockLength(rig.tickAfter(50)), 0);
    QCOMPARE(blockLength(rig.tickAfter(50)), 6);

    // A clock that stepped back gives nothing and continues from the new time.
    QCOMPARE(blockLength(rig.tickAfter(-60000)), 0);
    // 40 ms at 125 Hz are 5 samples, counted from the time after the step back. Measured from the
    // old time, the device would stay silent until the clock had made up the whole minute.
    QCOMPARE(blockLength(rig.tickAfter(40)), 5);

    // Opened again after a pause: the pause is not made up for in one burst.
    rig.device.open();
    rig.device.close();
    // Without a restart of the timing, this tick would catch up to the bound of 2 s and give 250
    // samples.
    QCOMPARE(blockLength(rig.tickAfter(600000)), 0);
    QCOMPARE(blockLength(rig.tickAfter(50)), 6);
}

// A change of the signal while the generator runs loses no tick and keeps the rate and channels
// the running device was started with; only the signal follows.
void VirtualDevicesTest::generatorSignalChangeKeepsRateChannelsAndPace()
{
    GeneratorRig rig;
    rig.device.setSettings(250, 10, 0, 250, {"A", "B"}, GeneratorSignal::Sine, 0);
    rig.tickAfter(0);
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);

    // setSettings would restart the timing and make the next tick empty, as
    // generatorTimingRestarts shows. setSignal must not, so the 10 samples below have to come at
    // once.
    rig.device.setSignal(12, 0, 100, GeneratorSignal::Sine, 0);
    const Block block = rig.tickAfter(40);
    QCOMPARE(block.size(), 2);
    QCOMPARE(blockLength(block), 10);
    QCOMPARE(rig.device.getSampleRate(), 250.0f);
    QCOMPARE(rig.device.getChannelNames(), QStringList({"A", "B"}));
    // The new amplitude: 100 instead of 250 (40 ms of 12 Hz reach near a peak).
    float largest = 0.0f;
    // Neighbouring samples are 17.28 degrees apart (12 x 360 / 250), so ten of them span 155
    // degrees. Wherever the phase starts, one of them reaches at least 97 percent of the
    // amplitude: more than 50 for an amplitude of 100, and well over 100 if the old 250 were still
    // in use.
    for (float value : block[0])
        largest = std::max(largest, std::fabs(value));
    QVERIFY2(largest > 50.0f && largest <= 100.0f, qPrintable(QString::number(largest)));
}

void VirtualDevicesTest::generatorLateTickCatchesUpAtMostTheBound_data()
{
    // The rows cast to qint64 because a data table takes a value just in the type of its column,
    // and a plain 1500 is an int.
    QTest::addColumn<qint64>("lateMs");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("leftOut");

    // 250 Hz: the bound of 2 s is 500 samples.
    QTest::newRow("1.5 s late: all of it") << qint64(1500) << 375 << false;
    QTest::newRow("2 s late: all of it") << qint64(2000) << 500 << false;
    // 2100 ms would be 525 samples; the last 25 are dropped and the console gets one message about
    // it.
    QTest::newRow("2.1 s late: 2 s of it") << qint64(2100) << 500 << true;
    QTest::newRow("an hour late: 2 s of it") << qint64(3600000) << 500 << true;
}

void VirtualDevicesTest::generatorLateTickCatchesUpAtMostTheBound()
{
    QFETCH(qint64, lateMs);
    QFETCH(int, samples);
    QFETCH(bool, leftOut);

    GeneratorRig rig;
    rig.device.setSettings(250, 10, 0, 250, SixNames, GeneratorSignal::Sine, 0);
    rig.tickAfter(0);
    // Brings the device to its steady pace first, so that the late tick is measured against a
    // known previous one.
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);
    // The console text is shared by the whole process and may already hold such messages from
    // other tests, so the test compares counts instead of looking for the text.
    const QString before = GlobalConsole::currentText();
    QCOMPARE(blockLength(rig.tickAfter(lateMs)), samples);
    QCOMPARE(GlobalConsole::currentText().count(QStringLiteral("of samples are left out")),
             before.count(QStringLiteral("of samples are left out")) + (leftOut ? 1 : 0));
    // Then on at the device's rate.
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);
}

void VirtualDevicesTest::generatorSettings()
{
    GeneratorRig rig;
    QCOMPARE(rig.device.name(), QStringLiteral("GeneratorDevice"));
    QCOMPARE(GeneratorVirtualDevice::deviceName, QStringLiteral("GeneratorDevice"));
    QVERIFY(rig.device.getIsVirtualFlag());
    QCOMPARE(rig.device.getSampleRate(), 125.0f);
    QCOMPARE(rig.device.getChannelNames(), SixNames);
    QCOMPARE(rig.device.getChannelCount(), 8); // the base's until settings arrive
    QVERIFY(!rig.device.startAdc(125));
    QVERIFY(!rig.device.stopAdc());

    rig.device.setSettings(250, 10, 1, 100, {"C3", "C4", "Cz"}, GeneratorSignal::Meander, 5);
    QCOMPARE(rig.device.getSampleRate(), 250.0f);
    QCOMPARE(rig.device.getChannelNames(), QStringList({"C3", "C4", "Cz"}));
    QCOMPARE(rig.device.getChannelCount(), 3);
    rig.tickAfter(0);
    const Block block = rig.tickAfter(40);
    QCOMPARE(block.size(), 3);
    QCOMPARE(blockLength(block), 10);

    // A rate of 0 or less keeps the pace of the last good one.
    rig.device.setSettings(0, 10, 1, 100, {"C3"}, GeneratorSignal::Meander, 5);
    // The getter reports the rate as it was set, even one that cannot pace anything; the pace is
    // kept apart from it, at 250 Hz, which gives the 10 samples in 40 ms below.
    QCOMPARE(rig.device.getSampleRate(), 0.0f);
    rig.tickAfter(0);
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);
    // Unlike setSettings, this does not restart the timing, so the next tick delivers without one
    // that just takes the time.
    rig.device.setFrequency(-5);
    QCOMPARE(rig.device.getSampleRate(), -5.0f);
    QCOMPARE(blockLength(rig.tickAfter(40)), 10);

    rig.device.setChannelCount(2);
    QCOMPARE(rig.device.getChannelCount(), 2);
    // The block has two channels although the last settings named just one, C3.
    QCOMPARE(rig.tickAfter(40).size(), 2);
}

void VirtualDevicesTest::waveformsMatchReference_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("rate");
    QTest::addColumn<float>("base");
    QTest::addColumn<float>("increment");
    QTest::addColumn<float>("amplitude");
    // Meant differently by type: the second frequency for the double sine, the modulation
    // frequency for the modulated sine, and unused for the others.
    QTest::addColumn<float>("extra");
    QTest::addColumn<int>("channels");
    QTest::addColumn<uint>("counter");

    QTest::newRow("sine") << int(GeneratorSignal::Sine) << 125.0f << 10.0f << 2.0f << 250.0f << 0.0f << 6 << 0u;
    // Starts at sample 1000 instead of 0, so the phase has to be computed from the counter and
    // cannot simply begin at zero.
    QTest::newRow("sine mid-run") << int(GeneratorSignal::Sine) << 250.0f << 7.5f << 1.5f << 100.0f << 0.0f << 3 << 1000u;
    QTest::newRow("double sine") << int(GeneratorSignal::DoubleSine) << 125.0f << 10.0f << 2.0f << 250.0f << 20.0f << 4 << 0u;
    QTest::newRow("modulated sine") << int(GeneratorSignal::ModulatedSine) << 125.0f << 10.0f << 2.0f << 250.0f << 1.0f << 4 << 0u;
    QTest::newRow("saw") << int(GeneratorSignal::Saw) << 125.0f << 10.0f << 0.0f << 250.0f << 0.0f << 1 << 0u;
    QTest::newRow("saw with increment") << int(GeneratorSignal::Saw) << 1000.0f << 7.3f << 3.0f << 100.0f << 0.0f << 5 << 0u;
    // A period here is 1.25 samples long (125 / 100), too short to hold a ramp.
    QTest::newRow("saw above half the rate") << int(GeneratorSignal::Saw) << 125.0f << 100.0f << 0.0f << 250.0f << 0.0f << 1 << 0u;
    QTest::newRow("meander") << int(GeneratorSignal::Meander) << 125.0f << 10.0f << 0.0f << 250.0f << 0.0f << 1 << 0u;
    QTest::newRow("meander with increment") << int(GeneratorSignal::Meander) << 1000.0f << 7.3f << 3.0f << 100.0f << 0.0f << 5 << 0u;
}

void VirtualDevicesTest::waveformsMatchReference()
{
    QFETCH(int, type);
    QFETCH(float, rate);
    QFETCH(float, base);
    QFETCH(float, increment);
    QFETCH(float, amplitude);
    QFETCH(float, extra);
    QFETCH(int, channels);
    QFETCH(uint, counter);

    WaveformParameters parameters = waveform(rate, base, increment, amplitude, channels);
    if (type == GeneratorSignal::DoubleSine)
        parameters.secondFrequency = extra;
    if (type == GeneratorSignal::ModulatedSine)
        parameters.modulationFrequency = extra;
    WaveformMaker maker;
    maker.setSineCounter(counter);
    // Made in three blocks of different lengths: state carries from block to block.
    Block made(channels);
    // 1 + 137 + 162 are the 300 samples asked of the reference in one piece. A waveform that
    // started over at a block's edge would differ from it from the second block on.
    for (int samples : {1, 137, 162}) {
        const Block block = maker.make(GeneratorSignal::GeneratorType(type), parameters, samples);
        QCOMPARE(block.size(), channels);
        for (int c = 0; c < channels; ++c)
            made[c] += block[c];
    }
    const Block reference = referenceWaveform("float32", type, parameters, extra, counter, 300);
    QCOMPARE(reference.size(), channels);

    const bool exact = type == GeneratorSignal::Saw || type == GeneratorSignal::Meander;
    for (int c = 0; c < channels; ++c) {
        QCOMPARE(made[c].size(), reference[c].size());
        // Both frequencies of a two-frequency signal add to the phase, and so to the rounding
        // error allowed below.
        const double frequencies = std::fabs(base + c * increment) + (extra > 0 ? std::fabs(extra + c * increment) : 0);
        for (int i = 0; i < made[c].size(); ++i) {
            if (exact) {
                // QCOMPARE compares floats relative to their size, with a leeway of about 1 in
                // 100000, so a value of 0 has to be met as exactly 0.
                QCOMPARE(made[c][i], reference[c][i]);
                continue;
            }
            // The reference rounds its phase to single precision at every step.
            const double phase = frequencies * (double(counter) + i) * 2 * M_PI / rate;
            // 2^-24 is the relative rounding error of a float, so the leeway grows with the phase.
            // For the mid-run sine, channel 0 starts at 7.5 x 1000 x 2 pi / 250 = 188.5 radians,
            // which allows 100 x 1516 / 2^24, about 0.009. The added 8 keeps some leeway where the
            // phase is 0.
            const double tolerance = amplitude * (8 * phase + 8) * std::ldexp(1.0, -24);
            QVERIFY2(std::fabs(made[c][i] - reference[c][i]) <= tolerance,
                     qPrintable(QStringLiteral("channel %1 sample %2: %3 against %4")
                                    .arg(c).arg(i).arg(made[c][i]).arg(reference[c][i])));
        }
    }
}

void VirtualDevicesTest::sinePhaseStaysExactAfterHours()
{
    // Ten hours at 1000 Hz: a single-precision phase would be off by whole radians here.
    const quint32 counter = 36000000;
    const WaveformParameters parameters = waveform(1000, 10, 2, 250, 3);
    WaveformMaker maker;
    maker.setSineCounter(counter);
    const Block made = maker.sine(parameters, 200);
    // The reference works in double precision here, because a phase of over two million radians
    // leaves a float steps of 0.25 radians.
    const Block exact = referenceWaveform("float64", GeneratorSignal::Sine, parameters, 0, counter, 200);
    QCOMPARE(exact.size(), 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(exact[c].size(), 200);
        // With an amplitude of 250, a difference of 1e-3 means a phase off by about 4e-6 radians
        // where the sine is steepest.
        for (int i = 0; i < 200; ++i)
            QVERIFY2(std::fabs(made[c][i] - exact[c][i]) < 1e-3,
                     qPrintable(QStringLiteral("%1 against %2").arg(made[c][i]).arg(exact[c][i])));
    }
}

void VirtualDevicesTest::sineCounterWraps()
{
    const WaveformParameters parameters = waveform(125, 10, 0, 1, 1);
    WaveformMaker maker;
    maker.setSineCounter(0x7FFFFFF0);
    maker.sine(parameters, 5);
    QCOMPARE(maker.sineCounter(), quint32(0x7FFFFFF5));
    maker.sine(parameters, 10); // reaches 0x7FFFFFFF exactly
    QCOMPARE(maker.sineCounter(), quint32(0));
    maker.setSineCounter(0x7FFFFFF0);
    // 15 steps reach the limit and 85 samples remain, yet the counter ends at 0 and not at 85: a
    // block that passes the limit resets it.
    maker.sine(parameters, 100);
    QCOMPARE(maker.sineCounter(), quint32(0));
}

void VirtualDevicesTest::sineChannelsPeakAtTheirFrequencies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("extra");
    QTest::addColumn<QVector<double>>("peaksOfChannel0"); // channel c adds c x 2 Hz to each

    QTest::newRow("sine") << int(GeneratorSignal::Sine) << 0.0f << QVector<double>{10};
    QTest::newRow("double sine") << int(GeneratorSignal::DoubleSine) << 20.0f << QVector<double>{10, 20};
    QTest::newRow("modulated sine") << int(GeneratorSignal::ModulatedSine) << 1.0f << QVector<double>{10};
}

void VirtualDevicesTest::sineChannelsPeakAtTheirFrequencies()
{
    QFETCH(int, type);
    QFETCH(float, extra);
    QFETCH(QVector<double>, peaksOfChannel0);

    GeneratorRig rig;
    rig.device.setSettings(125, 10, 2, 250, SixNames, type, extra);
    rig.tickAfter(0);
    // 32.768 s at 125 Hz. So long a stretch tells frequencies about 0.03 Hz apart, which the limit
    // of 0.05 Hz below relies on.
    const Block block = rig.tickFor(32768); // 4096 samples per channel
    QCOMPARE(block.size(), 6);
    QCOMPARE(blockLength(block), 4096);

    // The second argument asks for as many peaks per channel as the row lists, and they are
    // compared in the row's order.
    const TestSupport::ProcessResult result = TestSupport::runReference(
        QStringLiteral("periodogram_peaks.py"),
        {QStringLiteral("125"), QString::number(peaksOfChannel0.size())}, channelLines(block));
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 6);
    for (int c = 0; c < 6; ++c) {
        const QVector<double> peaks = TestSupport::parseNumbers(lines[c]);
        QCOMPARE(peaks.size(), peaksOfChannel0.size());
        for (int k = 0; k < peaks.size(); ++k) {
            // The increment of 2 Hz moves both peaks of the double sine: channel 5 has them at 20
            // and 30 Hz, still below half the rate.
            const double expected = peaksOfChannel0[k] + 2.0 * c;
            QVERIFY2(std::fabs(peaks[k] - expected) < 0.05,
                     qPrintable(QStringLiteral("channel %1: peak at %2 Hz, expected %3 Hz")
                                    .arg(c).arg(peaks[k]).arg(expected)));
        }
    }
}

void VirtualDevicesTest::sineWithoutSecondStaysWithinAmplitude_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("extra");

    QTest::newRow("sine ignores the extra frequency") << int(GeneratorSignal::Sine) << 30.0f;
    QTest::newRow("double sine with extra 0") << int(GeneratorSignal::DoubleSine) << 0.0f;
    QTest::newRow("modulated sine with extra 0") << int(GeneratorSignal::ModulatedSine) << 0.0f;
}

void VirtualDevicesTest::sineWithoutSecondStaysWithinAmplitude()
{
    QFETCH(int, type);
    QFETCH(float, extra);

    // A plain sine: within the amplitude, and reaching it (a sum of two would not stay within).
    GeneratorRig rig;
    rig.device.setSettings(125, 10, 2, 250, SixNames, type, extra);
    rig.tickAfter(0);
    const Block block = rig.tickFor(8000);
    const float largest = largestMagnitude(block);
    // At 10 Hz the samples fall on phases 14.4 degrees apart and come within 3.6 degrees of a
    // peak, which is 249.5 of 250. The lower limit of 249 therefore leaves room for the sampling
    // but not for a smaller amplitude.
    QVERIFY2(largest <= 250.0f && largest > 249.0f, qPrintable(QString::number(largest)));
}

void VirtualDevicesTest::sawAndMeanderFollowAShorterPeriod()
{
    // Slow first (125 samples per period), then fast (12): the positions reached while slow
    // lie beyond the new period and must start over, not run on.
    WaveformMaker maker;
    const WaveformParameters slow = waveform(125, 1, 0, 120, 1);
    const WaveformParameters fast = waveform(125, 10, 0, 120, 1);
    // After 100 samples both shapes are still inside their first slow period of 125: the saw on
    // its ramp, the meander on its low level.
    maker.saw(slow, 100);
    maker.meander(slow, 100);

    const QVector<float> saw = maker.saw(fast, 36).first();
    // 125 / 10 is 12.5, cut to a period of 12 samples, so the ramp climbs in steps of 120 / 12 =
    // 10 from 0 to 110 and never shows 120 itself.
    for (int i = 0; i < saw.size(); ++i)
        QCOMPARE(saw[i], float(i % 12) * 10.0f);

    // The low level has lasted longer than the new period: it flips at once.
    const QVector<float> meander = maker.meander(fast, 36).first();
    // Each level lasts 12 samples, so high and low together take 24, and the 36 samples are high,
    // low and high again.
    for (int i = 0; i < meander.size(); ++i)
        QCOMPARE(meander[i], (i / 12) % 2 == 0 ? 120.0f : 0.0f);
}

void VirtualDevicesTest::zeroFrequencyGivesFlatLine_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("saw") << int(GeneratorSignal::Saw);
    QTest::newRow("meander") << int(GeneratorSignal::Meander);
    QTest::newRow("sine") << int(GeneratorSignal::Sine);
}

void VirtualDevicesTest::zeroFrequencyGivesFlatLine()
{
    QFETCH(int, type);

    // Base frequency 0 is the setting's minimum: channel 0 stays at 0, the others run normally.
    GeneratorRig rig;
    rig.device.setSettings(125, 0, 10, 250, {"A", "B"}, type, 0);
    rig.tickAfter(0);
    for (int tick = 0; tick < 3; ++tick) {
        const Block block = rig.tickAfter(200);
        QCOMPARE(block.size(), 2);
        // 200 ms at 125 Hz are 25 samples. Three ticks show that the line stays flat from block to
        // block as well.
        QCOMPARE(block[0], QVector<float>(25, 0.0f));
        QVERIFY(largestMagnitude({block[1]}) > 100.0f);
    }

    // A negative frequency has no period either.
    rig.device.setBaseFreq(-5);
    rig.device.setFreqIncrement(0);
    const Block block = rig.tickAfter(200);
    // The sine is left out because it needs no period: at -5 Hz it is the 5 Hz wave upside down,
    // not a flat line.
    if (type != GeneratorSignal::Sine)
        QCOMPARE(block[0], QVector<float>(25, 0.0f));
}

void VirtualDevicesTest::randomIsUniformAndRepeatable()
{
    const WaveformParameters parameters = waveform(125, 10, 0, 250, 6);
    WaveformMaker first;
    WaveformMaker second;
    const Block a = first.random(parameters, 2000);
    QRandomGenerator::global()->generate(); // other users of randomness change nothing
    // Equal to the first maker's block because both start from the same state and keep it to
    // themselves; drawing from the global generator in between would otherwise shift the numbers.
    const Block b = second.random(parameters, 2000);
    QCOMPARE(a, b);
    QVERIFY(first.random(parameters, 10).first() != a.first().mid(0, 10)); // it goes on

    QByteArray samples;
    for (const QVector<float> &channel : a)
        for (float value : channel) {
            QVERIFY(value >= -250.0f && value < 250.0f);
            samples += QByteArray::number(double(value), 'g', 9) + ' ';
        }
    const TestSupport::ProcessResult result =
        TestSupport::runReference(QStringLiteral("uniform_check.py"), {"-250", "250"}, samples);
    QCOMPARE(result.exitCode, 0);
    const QVector<double> numbers = TestSupport::parseNumbers(result.out);
    QCOMPARE(numbers.size(), 3);
    // The sequence is the same on every run, so this p value is too, and the check cannot fail by
    // chance now and then.
    QVERIFY2(numbers[0] > 1e-4, qPrintable("Kolmogorov-Smirnov p = " + QString::number(numbers[0])));

    // The generator device draws from the same kind of generator.
    const float value = GeneratorVirtualDevice::randomFloat(-3, 5);
    QVERIFY(value >= -3.0f && value < 5.0f);
}

void VirtualDevicesTest::deviceEmitsChosenWaveform_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shape");
    QTest::newRow("saw") << int(GeneratorSignal::Saw) << "saw";
    QTest::newRow("meander") << int(GeneratorSignal::Meander) << "meander";
    QTest::newRow("random") << int(GeneratorSignal::Random) << "random";
    // The type is passed as a plain int, so a number without a waveform can reach the device; it
    // must then emit no block, not a block of zeros.
    QTest::newRow("unknown type") << 9 << "none";
}

void VirtualDevicesTest::deviceEmitsChosenWaveform()
{
    QFETCH(int, type);
    QFETCH(QString, shape);

    GeneratorRig rig;
    rig.device.setSettings(125, 10, 0, 120, {"A", "B", "C"}, type, 0);
    rig.tickAfter(0);
    const Block block = rig.tickAfter(400); // 50 samples
    if (shape == "none") {
        QVERIFY(block.isEmpty());
        return;
    }
    QCOMPARE(block.size(), 3);
    for (const QVector<float> &channel : block) {
        QCOMPARE(channel.size(), 50);
        for (float value : channel) {
            // The remainder can be compared with 0 exactly, since a float holds these small whole
            // numbers without rounding.
            if (shape == "saw") // steps of 120 / 12
                QVERIFY(value >= 0 && value < 120 && std::fmod(value, 10.0f) == 0);
            else if (shape == "meander")
                QVERIFY(value == 0 || value == 120);
            else
                QVERIFY(value >= -120 && value < 120);
        }
        // 50 samples hold four full levels and two samples more, so a channel that misses one of
        // the two values is stuck.
        if (shape == "meander") // 12 at each level
            QVERIFY(channel.contains(0) && channel.contains(120));
    }
}
