/*
 * Feeds synthetic signals to the engine block by block and compares buffers, results, signals and
 * indexes with values worked out in the tests. Functions ending in _data fill a table, and Qt Test
 * runs the matching test once per row, where QFETCH reads the columns by name. Buffer tests set a
 * ring against a simple reference fed with the same blocks. Spectrum tests first choose window and
 * step, then start index metering, then feed enough blocks to fill a window. Time comes from
 * rig.now(), which follows the samples fed, so timestamps can be compared exactly.
 */
#include "EngineTest.h"
#include "EngineTestSupport.h"

#include "toolkit/console/GlobalConsole.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

// Computes every value from its index instead of adding up steps, so no rounding error builds up.
// With steps such as 1, 0.5 or 0.25 the values are exact floats, which lets the tests compare
// whole vectors for equality.
QVector<float> ramp(int count, float start, float step = 1.0f)
{
    QVector<float> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = start + step * float(i);
    return values;
}

// The amplitude the engine derives for `signal` on channel 0 of a one-channel engine at the
// first spectrum (250 Hz, 1 s windows, default filters).
float firstAmplitude(const QVector<float> &signal)
{
    EngineRig rig(1, 250.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f);
    rig.feedInBlocks({signal}, 25);
    // The last rhythms belong to the first spectrum only while the signal is 250 samples long. A
    // longer signal completes further windows, one every 0.5 s, and this would return a later
    // amplitude.
    return rig.engine.getLastStandartRhythms().value(0).amplitude;
}

} // namespace

void EngineTest::signalQualityOfAmplitude_data()
{
    // Expected quality rises by 10 per unit up to amplitude 10, stays at 100 through 30 and falls
    // to 0 at 50, so 40 gives 50. The fractional rows pin down truncation: 9.99 stands for 99.9
    // and must give 99, not 100.
    QTest::addColumn<float>("amplitude");
    QTest::addColumn<int>("quality");
    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("5") << 5.0f << 50;
    QTest::newRow("8.05") << 8.05f << 80;
    QTest::newRow("8.15") << 8.15f << 81;
    QTest::newRow("9.99") << 9.99f << 99;
    QTest::newRow("10") << 10.0f << 100;
    QTest::newRow("30") << 30.0f << 100;
    QTest::newRow("40") << 40.0f << 50;
    QTest::newRow("50") << 50.0f << 0;
    QTest::newRow("80") << 80.0f << 0;
    // Neither infinity nor NaN has a defined conversion to int in C++, so quality has to be
    // settled before a cast. Every ordered comparison with NaN is false, so it must not slip past
    // the range checks as a good amplitude.
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void EngineTest::signalQualityOfAmplitude()
{
    QFETCH(float, amplitude);
    QFETCH(int, quality);
    QCOMPARE(CortexCore::signalQualityOfAmplitude(amplitude), quality);
}

void EngineTest::appendAndCrop_data()
{
    // The expected column is the tail, at most `maximum` long, of the buffer followed by the
    // samples: {1, 2, 3} and {4, 5} with maximum 4 leave {2, 3, 4, 5}.
    QTest::addColumn<QVector<float>>("buffer");
    QTest::addColumn<QVector<float>>("samples");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QVector<float>>("expected");
    QTest::newRow("fits") << QVector<float>{1, 2} << QVector<float>{3} << 5 << QVector<float>{1, 2, 3};
    QTest::newRow("oldest dropped") << QVector<float>{1, 2, 3} << QVector<float>{4, 5} << 4
                                    << QVector<float>{2, 3, 4, 5};
    QTest::newRow("samples longer than the maximum") << QVector<float>{1} << QVector<float>{2, 3, 4, 5}
                                                     << 2 << QVector<float>{4, 5};
    // Cropping does not depend on new samples: an empty append still shortens the buffer to a
    // lowered maximum, and a maximum of 0 or less empties it.
    QTest::newRow("no samples") << QVector<float>{1, 2, 3} << QVector<float>{} << 2 << QVector<float>{2, 3};
    QTest::newRow("maximum 0") << QVector<float>{1} << QVector<float>{2} << 0 << QVector<float>{};
    QTest::newRow("negative maximum") << QVector<float>{1} << QVector<float>{2} << -3 << QVector<float>{};
}

void EngineTest::appendAndCrop()
{
    QFETCH(QVector<float>, buffer);
    QFETCH(QVector<float>, samples);
    QFETCH(int, maximum);
    QFETCH(QVector<float>, expected);
    EngineProbe::appendAndCropDataVector(buffer, samples, maximum);
    QCOMPARE(buffer, expected);

    // Once the ring is full, appending reuses its storage.
    QVector<float> ring;
    const QVector<float> block = ramp(10, 0.0f);
    // Ten of these blocks fill the 100 samples. The other ten append to a full ring, so any
    // regrowth caused by cropping has happened before the address is recorded.
    for (int i = 0; i < 20; ++i)
        EngineProbe::appendAndCropDataVector(ring, block, 100);
    // constData() never detaches, so taking the address cannot itself move the storage.
    const float *storage = ring.constData();
    for (int i = 0; i < 50; ++i)
        EngineProbe::appendAndCropDataVector(ring, ramp(10, float(i)), 100);
    QCOMPARE(ring.constData(), storage);
    QCOMPARE(ring.size(), 100);
    // The last block starts at 49 and climbs by 1 over ten samples, so its final value is 58.
    QCOMPARE(ring.last(), 49.0f + 9.0f);
}

// Appends in order, then reads; each step: (samples appended, maximum length).
void EngineTest::sampleRing_data()
{
    // Both lists need the same length, because the test reads them with one index. Samples are
    // numbered from 0 across appends: in the row with 3 and then 25 samples, a ring of 10 must end
    // up holding 18 to 27.
    QTest::addColumn<QVector<int>>("appends");  // number of samples per append
    QTest::addColumn<QVector<int>>("maximums"); // maximum length per append
    QTest::newRow("fills without wrapping") << QVector<int>{3, 4} << QVector<int>{10, 10};
    QTest::newRow("wraps around many times") << QVector<int>{7, 7, 7, 7, 7, 7} << QVector<int>{10, 10, 10, 10, 10, 10};
    QTest::newRow("block longer than the ring") << QVector<int>{3, 25} << QVector<int>{10, 10};
    QTest::newRow("block as long as the ring") << QVector<int>{4, 10, 3} << QVector<int>{10, 10, 10};
    // After two appends 18 samples sit in a ring of 20. The third append brings 18 and 19 and
    // lowers the maximum to 5, so 15 to 19 must remain.
    QTest::newRow("shorter ring keeps the newest") << QVector<int>{9, 9, 2} << QVector<int>{20, 20, 5};
    // At maximum 10 the first two appends leave 4 to 13. Raising the maximum to 30 must keep those
    // ten in order while adding seven more, although the ring has already wrapped.
    QTest::newRow("longer ring keeps everything") << QVector<int>{7, 7, 7} << QVector<int>{10, 10, 30};
    QTest::newRow("length 0 empties") << QVector<int>{5, 5} << QVector<int>{10, 0};
}

void EngineTest::sampleRing()
{
    QFETCH(QVector<int>, appends);
    QFETCH(QVector<int>, maximums);
    SampleRing ring;
    QVector<float> reference; // the same appends through the moving reference routine
    float next = 0.0f;
    for (int i = 0; i < appends.size(); ++i) {
        const QVector<float> block = ramp(appends[i], next);
        // Numbering goes on from block to block, so a lost, repeated or misplaced sample shows up
        // as a wrong value.
        next += float(appends[i]);
        ring.append(block, maximums[i]);
        EngineProbe::appendAndCropDataVector(reference, block, maximums[i]);
        QCOMPARE(ring.size(), reference.size());
        QCOMPARE(ring.toVector(), reference);
        // Into room made beforehand, larger or smaller than the samples.
        for (int room : {ring.size() + 7, 1}) {
            // copyInto must set the length as well as the contents: the larger room has to shrink
            // to the ring's size, and the room of 1 has to grow unless the ring holds a single
            // sample.
            QVector<float> copied = SampleRing::room(room);
            ring.copyInto(copied);
            QCOMPARE(copied, reference);
        }
        // The newest part alone, across the wrap wherever it lies.
        for (int count : {0, 1, ring.size() / 2, ring.size() - 1}) {
            QVector<float> newest;
            ring.copyNewestInto(count, newest);
            // An emptied ring makes the counts 0, 1, 0 and -1. Asking for more than is held or for
            // a negative count must then give an empty vector; the max() turns -1 into 0 for the
            // expected side.
            QCOMPARE(newest, reference.mid(reference.size() - std::max(count, 0)));
        }
    }
    ring.clear();
    QVERIFY(ring.isEmpty());
    // An emptied ring starts again from its oldest slot.
    ring.append(ramp(3, 100.0f), 10);
    QCOMPARE(ring.toVector(), ramp(3, 100.0f));
}

// A data-grab set that follows the rings of the newest samples answers exactly what a set with a
// copy of its own answers: while the store grows, under a shorter maximum, with grab mode switched
// off (the base goes on alone) and on again, until it follows again after a whole ring's worth,
// and once emptied.
void EngineTest::grabRingsFollowTheirBase()
{
    // `base` takes every block, `follower` is the set under test and may lean on the base, and
    // `reference` keeps its own copy of just the blocks fed with grab mode on.
    SampleRings base, follower, reference;
    for (SampleRings *rings : {&base, &follower, &reference})
        rings->reset(2);
    float next = 0.0f;
    const auto compare = [&] {
        QCOMPARE(follower.end(), reference.end());
        // Position 0 soon lies before the oldest sample kept, and end() lies after the newest.
        // Both sets must treat these edges alike, not just positions inside the ring.
        for (qint64 position : {qint64(0), follower.end() - 5, follower.end() - 1, follower.end()}) {
            QCOMPARE(follower.countsSince(position), reference.countsSince(position));
            ChannelDataVector followed, copied;
            follower.copySince(position, followed);
            reference.copySince(position, copied);
            QCOMPARE(followed, copied);
        }
    };
    struct Step {
        int length;
        int maximum;
        bool grab;
        bool follows; // holds no copy of its own afterwards
    };
    // The third row shows when following resumes. After the step of length 0 with grab off, 9
    // samples are fewer than the maximum of 12, so the follower keeps its copy; 5 more make 14 and
    // it follows again. The 8 and 2 fed earlier do not count, so even an empty step with grab off
    // restarts the count.
    const Step steps[] = {{5, 20, true, true},   {30, 20, true, true},  {7, 20, true, true},  {4, 10, true, true},
                          {6, 10, false, false}, {3, 10, false, false}, {8, 10, true, false}, {2, 12, true, false},
                          {0, 12, false, false}, {9, 12, true, false},  {5, 12, true, true},  {4, 12, true, true}};
    const auto feed = [&](const Step &step) {
        // Channel 1 runs 1000 above channel 0, so swapped channels cannot compare equal.
        const ChannelDataVector block{ramp(step.length, next), ramp(step.length, next + 1000.0f)};
        next += float(step.length);
        if (!step.grab) // switched off before the block, which the base then takes alone
            follower.keepOwnCopy();
        // The base must have the block before appendAlongside is called, since a following set
        // holds no samples itself and reads them from the base.
        base.append(block, step.maximum);
        if (step.grab) {
            follower.appendAlongside(base, block, step.maximum);
            // Skipped while grab is off, so the reference has the same gap in its samples as the
            // follower should have.
            reference.append(block, step.maximum);
        }
    };
    for (const Step &step : steps) {
        feed(step);
        compare();
        QCOMPARE(follower.followsBase(), step.follows);
    }
    // The base is not reset and still holds older samples. The emptied follower must follow from
    // its first block, although 6 samples are fewer than the maximum of 10, and must not hand out
    // the base's older samples as its own.
    follower.keepOwnCopy();
    follower.reset(2);
    reference.reset(2);
    for (int i = 0; i < 3; ++i) {
        feed({6, 10, true, true});
        compare();
        QVERIFY(follower.followsBase());
    }
}

void EngineTest::refusedBlocks_data()
{
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<ChannelDataVector>("block");
    QTest::newRow("no device") << false << constantBlock(4, 10, 1.0f);
    QTest::newRow("3 channels on a 4-channel montage") << true << constantBlock(3, 10, 1.0f);
    QTest::newRow("5 channels on a 4-channel montage") << true << constantBlock(5, 10, 1.0f);
    QTest::newRow("channel 0 empty") << true << constantBlock(4, 0, 1.0f);
    ChannelDataVector shortChannel = constantBlock(4, 10, 1.0f);
    // Channel 2 gets 9 samples against 10 in channel 0, so a check of the channel count or of
    // channel 0 alone would let this block through.
    shortChannel[2].resize(9);
    QTest::newRow("a channel shorter than channel 0") << true << shortChannel;
}

void EngineTest::refusedBlocks()
{
    QFETCH(bool, withDevice);
    QFETCH(ChannelDataVector, block);
    EngineProbe engine;
    if (withDevice) {
        engine.createDevice(4, 100.0f);
        // A window of 0.1 s at 100 Hz is 10 samples, the length of the test blocks. A block
        // wrongly accepted would complete a spectrum at once and show up in the result flags.
        engine.startSpectrumCalculation(0.1f, 0.05f, 0.0f);
    }
    QSignalSpy data(&engine, &CortexCore::newDataByChannel);
    QSignalSpy quality(&engine, &CortexCore::newSignalQuality);
    QSignalSpy results(&engine, &CortexCore::newCortexDataResult);

    const CortexDataResult result = engine.addDataChannelWise(block);
    QVERIFY(result.data.isEmpty());
    QVERIFY(result.signalQuality.isEmpty());
    QVERIFY(result.spectrum.isEmpty());
    QVERIFY(!result.hasSpectrum && !result.hasRhythms && !result.hasMeditation && !result.hasConcentration);
    // Counts cannot be negative, so a sum of 0 proves that none of the three signals was sent.
    QCOMPARE(data.count() + quality.count() + results.count(), 0);
    for (const QVector<float> &buffer : engine.getRawDeviceData())
        QVERIFY(buffer.isEmpty());
    for (const QVector<float> &buffer : engine.getFilteredData())
        QVERIFY(buffer.isEmpty());
}

void EngineTest::mismatchedMontageIsReportedOnce()
{
    const auto reports = [] {
        return GlobalConsole::currentText().count(
            QStringLiteral("blocks of 3 channels are refused: the montage has 4 channels"));
    };
    // The console is shared by the whole process and may already hold this text from another test,
    // so only the increase is checked.
    const int before = reports();
    CortexCore engine;
    engine.createDevice(4, 100.0f);
    engine.addDataChannelWise(constantBlock(3, 10, 1.0f));
    engine.addDataChannelWise(constantBlock(3, 10, 1.0f));
    QCOMPARE(reports(), before + 1);
    // A new montage (here a rebuild) is reported afresh.
    engine.setFilters(30.0f, 1.0f, 50.0f, 0.0f);
    engine.addDataChannelWise(constantBlock(3, 10, 1.0f));
    QCOMPARE(reports(), before + 2);
}

void EngineTest::ringBuffersKeepNewest_data()
{
    QTest::addColumn<int>("storageSeconds");
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("ringLength");
    QTest::newRow("10 s at 125 Hz") << 10 << 125.0f << 1250;
    // 3 * 333.3 is 999.9, and the ring length is cut down to 999 rather than rounded up.
    QTest::newRow("3 s at 333.3 Hz (product truncated)") << 3 << 333.3f << 999;
    QTest::newRow("1 s at 1000 Hz") << 1 << 1000.0f << 1000;
}

void EngineTest::ringBuffersKeepNewest()
{
    QFETCH(int, storageSeconds);
    QFETCH(float, rate);
    QFETCH(int, ringLength);
    EngineRig rig(2, rate);
    rig.engine.setFilters(0, 0, 0, 0);
    rig.engine.setStorageTimeSeconds(storageSeconds);
    QCOMPARE(rig.engine.ringLengthNow(), ringLength);

    // More than two full ring lengths go in, so the ring wraps repeatedly. None of the ring
    // lengths is a multiple of 7, so some blocks straddle the end of the storage.
    const int total = 2 * ringLength + 37;
    const ChannelDataVector signal = {ramp(total, 0.0f), ramp(total, -5.0f, -0.5f)};
    rig.feedInBlocks(signal, 7);
    // Only whole blocks of 7 are counted. For a ring of 1250, total is 2537 and fed is 2534, so
    // the samples from 1284 on are expected.
    const int fed = total / 7 * 7;

    for (const ChannelDataVector &buffers :
         {rig.engine.getRawDeviceData(), rig.engine.getRawData(), rig.engine.getFilteredData()}) {
        QCOMPARE(buffers.size(), 2);
        for (int c = 0; c < 2; ++c)
            QCOMPARE(buffers[c], signal[c].mid(fed - ringLength, ringLength));
    }
}

void EngineTest::montageReferenceAndScale_data()
{
    // The channel's second argument is its input and the third its reference. Where expectedInput
    // is -1 the output is zeros and expectedScale is never read.
    QTest::addColumn<MontageChannel>("channel");
    QTest::addColumn<int>("expectedInput");     // -1: zeros
    QTest::addColumn<int>("expectedReference"); // -1: none
    QTest::addColumn<float>("expectedScale");
    QTest::newRow("index 2, reference 0, scale 0.5") << MontageChannel("x", 2, 0, 0, 0, 0, 0.5f) << 2 << 0 << 0.5f;
    QTest::newRow("index -1 with a valid reference") << MontageChannel("x", -1, 0, 0, 0, 0, 1.0f) << -1 << -1 << 1.0f;
    QTest::newRow("index beyond the inputs") << MontageChannel("x", 4, 0, 0, 0, 0, 3.0f) << -1 << -1 << 1.0f;
    QTest::newRow("reference beyond the inputs") << MontageChannel("x", 1, 7, 0, 0, 0, 1.0f) << 1 << -1 << 1.0f;
    QTest::newRow("scale only") << MontageChannel("x", 3, -1, 0, 0, 0, 2.0f) << 3 << -1 << 2.0f;
}

void EngineTest::montageReferenceAndScale()
{
    QFETCH(MontageChannel, channel);
    QFETCH(int, expectedInput);
    QFETCH(int, expectedReference);
    QFETCH(float, expectedScale);

    CortexCore engine;
    engine.setFilters(0, 0, 0, 0); // no filters: the filtered data equal the montage data
    // The channel under test takes position 0; positions 1 to 3 pass inputs 1 to 3 through without
    // reference or scale.
    QList<MontageChannel> montage = {channel};
    for (int i = 1; i < 4; ++i)
        montage.append(MontageChannel(QString::number(i), i, -1, 0, 0, 0, 1.0f));
    DeviceInfo info;
    info.channelModes.insert(4, 100.0f);
    QVERIFY(engine.startDevice(info, montage, 4));

    const ChannelDataVector block = {ramp(20, 1.0f), ramp(20, 100.0f, 2.0f), ramp(20, 7.0f, -3.0f),
                                     ramp(20, 0.5f, 0.25f)};
    engine.addDataChannelWise(block);

    QVector<float> expected(20, 0.0f);
    // The reference is subtracted before scaling. For input 2, reference 0 and scale 0.5, sample 1
    // is (4 - 2) * 0.5 = 1.
    for (int k = 0; k < 20; ++k) {
        if (expectedInput < 0)
            break;
        float v = block[expectedInput][k];
        if (expectedReference >= 0)
            v -= block[expectedReference][k];
        expected[k] = v * expectedScale;
    }
    QCOMPARE(engine.getRawData().value(0), expected);
    QCOMPARE(engine.getFilteredData().value(0), expected);
    // A neighbouring channel must come through untouched by the reference and scale of channel 0.
    QCOMPARE(engine.getRawData().value(3), block[3]);
}

void EngineTest::flatFormSplitsIntoChannels_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("expectedLength"); // 0: refused
    // The flat form holds one channel after another, not interleaved samples. Ten values on 3
    // channels give 10 / 3 = 3 samples each, so channel 1 is {3, 4, 5} and the value 9 is dropped.
    QTest::newRow("10 values on 3 channels, the last ignored") << 3 << 10 << 3;
    QTest::newRow("fewer values than channels") << 3 << 2 << 0;
    QTest::newRow("no device") << 0 << 10 << 0;
}

void EngineTest::flatFormSplitsIntoChannels()
{
    QFETCH(int, channels);
    QFETCH(int, values);
    QFETCH(int, expectedLength);
    CortexCore engine;
    if (channels > 0)
        engine.createDevice(channels, 100.0f);
    const QVector<float> data = ramp(values, 0.0f);
    const CortexDataResult result = engine.addData(data);
    QCOMPARE(result.data.size(), expectedLength > 0 ? channels : 0);
    if (expectedLength == 0)
        return;
    const ChannelDataVector device = engine.getRawDeviceData();
    for (int c = 0; c < channels; ++c)
        QCOMPARE(device[c], data.mid(c * expectedLength, expectedLength));
}

void EngineTest::resultAndSignalsOfSpectrumBlocks()
{
    EngineRig rig(2, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f); // 100-sample windows, 65 bins
    rig.engine.startMetaIndexMetering(0, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.startMetaIndexMetering(1, QVector<int>{1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    QSignalSpy data(&rig.engine, &CortexCore::newDataByChannel);
    QSignalSpy quality(&rig.engine, &CortexCore::newSignalQuality);
    QSignalSpy results(&rig.engine, &CortexCore::newCortexDataResult);

    const QVector<float> alpha = sines(100, 100.0f, {{10.0, 100.0}});
    const QVector<float> beta = sines(100, 100.0f, {{20.0, 100.0}});
    for (int b = 0; b < 4; ++b) {
        // Each block has 25 samples, so the 100-sample window is full with the fourth. Until then
        // results carry data and quality but an empty spectrum for each channel.
        const CortexDataResult result = rig.feed({alpha.mid(b * 25, 25), beta.mid(b * 25, 25)});
        QCOMPARE(data.count(), b + 1);
        QCOMPARE(quality.count(), 2 * (b + 1)); // once per channel and block
        QCOMPARE(results.count(), b + 1);
        QCOMPARE(data.last().at(0).value<ChannelDataVector>(), result.data);
        QCOMPARE(result.data.size(), 2);
        QCOMPARE(result.signalQuality.size(), 2);
        QCOMPARE(result.spectrum.size(), 2);
        const bool complete = b == 3;
        QCOMPARE(result.hasSpectrum, complete);
        QCOMPARE(result.hasRhythms, complete);
        QCOMPARE(result.hasMeditation, complete);
        QCOMPARE(result.hasConcentration, complete);
        QCOMPARE(result.spectrum[0].size(), complete ? 65 : 0);
        QCOMPARE(result.rhythms.size(), complete ? 2 : 0);
    }
    const CortexDataResult last = results.last().at(0).value<CortexDataResult>();
    const QStringList keys = {"alpha", "beta", "delta", "gamma", "sum", "theta"};
    // List comparison includes the order, so the keys are written alphabetically, as the map
    // returns them.
    QCOMPARE(last.rhythms[0].keys(), keys);
    QVERIFY(last.rhythms[0].value("alpha") > 50.0f);
    QVERIFY(last.rhythms[1].value("beta") > 50.0f);
    QCOMPARE(last.meditation.timestamp, rig.now());
    // Index 0 takes alpha of its channel, and index 1 takes beta minus theta. Channel 0 carries 10
    // Hz and channel 1 carries 20 Hz, so each index is fed by a strong rhythm.
    QCOMPARE(last.meditation.value, last.rhythms[0].value("alpha"));
    QCOMPARE(last.meditation.level, rig.engine.getLastMetaIndexResult(0).level);
    QCOMPARE(last.concentration.value,
             last.rhythms[1].value("beta") - last.rhythms[1].value("theta"));
    QCOMPARE(last.signalQuality, rig.engine.getSignalQuality());

    const QVector<StandartRhythmSample> samples = rig.engine.getLastStandartRhythms();
    QCOMPARE(samples.size(), 2);
    QCOMPARE(samples[0].alpha, last.rhythms[0].value("alpha"));
    QCOMPARE(samples[1].gamma, last.rhythms[1].value("gamma"));
    // The amplitude is the root of the summed rhythms, taken in double and then narrowed; the
    // expected value follows the same steps to avoid a rounding difference.
    QCOMPARE(samples[0].amplitude, float(std::sqrt(double(last.rhythms[0].value("sum")))));
    QCOMPARE(samples[0].timestamp, rig.now());
    QCOMPARE(last.signalQuality[0], CortexCore::signalQualityOfAmplitude(samples[0].amplitude));
}

void EngineTest::blocksWithoutAnalysers()
{
    EngineRig rig(2, 100.0f);
    QSignalSpy quality(&rig.engine, &CortexCore::newSignalQuality);
    QSignalSpy results(&rig.engine, &CortexCore::newCortexDataResult);
    rig.feedInBlocks({sines(500, 100.0f, {{10.0, 50.0}}), sines(500, 100.0f, {{5.0, 50.0}})}, 25);
    QCOMPARE(results.count(), 20);
    QCOMPARE(quality.count(), 0);
    const CortexDataResult last = results.last().at(0).value<CortexDataResult>();
    QVERIFY(last.spectrum.isEmpty());
    QVERIFY(!last.hasSpectrum);
    // Without a spectrum no quality signal is sent, yet the result still carries one entry of 0
    // per channel.
    QCOMPARE(last.signalQuality, (QList<int>{0, 0}));
    QVERIFY(rig.engine.getLastStandartRhythms().isEmpty());
    QCOMPARE(rig.engine.getFilteredData().value(1).size(), 500);
}

// Channel 1 is scaled so that its amplitude lands just below or above the quality threshold:
// the amplitude grows with the square root of the signal's scale (spectra and filters are
// linear and the amplitude is the root of summed spectrum amplitudes).
void EngineTest::qualityAboveThresholdFeedsIndexes_data()
{
    QTest::addColumn<float>("targetAmplitude");
    QTest::addColumn<int>("expectedQuality");
    QTest::newRow("quality 80 is left out") << 8.05f << 80;
    QTest::newRow("quality 81 feeds the index") << 8.15f << 81;
}

void EngineTest::qualityAboveThresholdFeedsIndexes()
{
    QFETCH(float, targetAmplitude);
    QFETCH(int, expectedQuality);
    const QVector<float> good = sines(250, 250.0f, {{10.0, 100.0}, {20.0, 10.0}});
    QVector<float> tuned = sines(250, 250.0f, {{20.0, 15.0}, {9.0, 5.0}});
    // The square undoes the root: if the unscaled signal gives 4.025 and 8.05 is wanted, the ratio
    // is 2 and the samples are multiplied by 4.
    const double scale = std::pow(double(targetAmplitude) / firstAmplitude(tuned), 2.0);
    for (float &v : tuned)
        v = float(v * scale);

    EngineRig rig(2, 250.0f);
    // Rate, window, step, filters and block size have to match firstAmplitude, or the scale
    // computed there would miss the target on this engine. The 250 samples complete exactly one
    // spectrum.
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f);
    rig.engine.startMetaIndexMetering(0, QVector<int>{0, 1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.startMetaIndexMetering(1, QVector<int>{0, 1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.feedInBlocks({good, tuned}, 25);

    const QList<int> quality = rig.engine.getSignalQuality();
    QCOMPARE(quality[0], 100);
    QCOMPARE(quality[1], expectedQuality);
    const QVector<StandartRhythmSample> r = rig.engine.getLastStandartRhythms();
    // The comparison is strict: quality 80 leaves channel 1 out and 81 lets it in. An included
    // channel enters the mean with equal weight; a channel left out does not count in the divisor
    // either.
    const bool included = expectedQuality > CortexCore::IndexQualityThreshold;
    const float meditation = included ? (r[0].alpha + r[1].alpha) / 2.0f : r[0].alpha;
    const float concentration = included ? ((r[0].beta - r[0].theta) + (r[1].beta - r[1].theta)) / 2.0f
                                         : r[0].beta - r[0].theta;
    QCOMPARE(rig.engine.getLastMetaIndexResult(0).value, meditation);
    QCOMPARE(rig.engine.getLastMetaIndexResult(1).value, concentration);
}

// A sample that is not a number (a broken packet) makes the channel's spectrum NaN: it must
// neither count as good signal nor reach the indexes.
void EngineTest::nanChannelGetsQualityZero()
{
    EngineRig rig(2, 250.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f);
    rig.engine.startMetaIndexMetering(0, QVector<int>{0, 1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    const QVector<float> good = sines(250, 250.0f, {{10.0, 100.0}});
    QVector<float> broken = good;
    // One bad sample inside the 250-sample window is enough to spoil the whole spectrum of that
    // channel.
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    rig.feedInBlocks({good, broken}, 25);

    QCOMPARE(rig.engine.getSignalQuality(), (QList<int>{100, 0}));
    const QVector<StandartRhythmSample> r = rig.engine.getLastStandartRhythms();
    // The rhythm sample keeps the NaN amplitude; it is the quality of 0 that keeps the channel out
    // of the index, whose value is then channel 0's alpha alone.
    QVERIFY(std::isnan(r[1].amplitude));
    const RhythmNormSample meditation = rig.engine.getLastMetaIndexResult(0);
    QCOMPARE(meditation.value, r[0].alpha);
    QVERIFY(std::isfinite(meditation.level));
}

void EngineTest::indexWithoutDataFallsToZeroAfterTimeout()
{
    EngineRig rig(1, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.2f, 50.0f); // a spectrum every 200 ms
    rig.engine.startMetaIndexMetering(0, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    // Each block is 20 samples, or 200 ms. The start offset index * 20 continues the sine across
    // blocks, so there is no jump at a block border.
    const auto block = [](int index, double amplitude) {
        return ChannelDataVector{sines(20, 100.0f, {{10.0, amplitude}}, 0.0, index * 20)};
    };
    int b = 0;
    for (; b < 10; ++b)
        rig.feed(block(b, 100.0)); // good signal for 2 s
    const RhythmNormSample fed = rig.engine.getLastMetaIndexResult(0);
    QVERIFY(fed.level > 0.0f);
    QCOMPARE(rig.engine.index(0).noDataSince, qint64(-1));

    // An amplitude far above 50 has quality 0 from the first window it reaches.
    rig.feed(block(b++, 5000.0));
    const qint64 since = rig.now();
    QCOMPARE(rig.engine.index(0).noDataSince, since);
    // For 1000 ms after the first block without data the index keeps its level while its timestamp
    // moves on. The checks run at 0, 200 and so on up to 1000 ms, so exactly 1000 still counts as
    // held.
    for (int update = 1; rig.now() - since <= 1000; ++update) {
        QCOMPARE(rig.engine.getLastMetaIndexResult(0).level, fed.level);
        QCOMPARE(rig.engine.getLastMetaIndexResult(0).timestamp, rig.now());
        rig.feed(block(b++, 5000.0));
        // Ends the loop should the rig's clock stop advancing.
        QVERIFY(update < 10);
    }
    // Blocks come every 200 ms, so the first update past the 1000 ms limit is at 1200 ms, and only
    // there does the level drop to 0. noDataSince keeps the start of the gap.
    QCOMPARE(rig.now() - since, qint64(1200));
    QCOMPARE(rig.engine.getLastMetaIndexResult(0).level, 0.0f);
    QCOMPARE(rig.engine.index(0).noDataSince, since);

    // Good signal again: once the big samples have left the window the index is fed again.
    for (int i = 0; i < 6; ++i)
        rig.feed(block(b++, 100.0));
    // The six good blocks bring 120 samples, more than the 100-sample window, so none of the large
    // samples is left in the last spectrum.
    QCOMPARE(rig.engine.getSignalQuality(), QList<int>{100});
    QCOMPARE(rig.engine.index(0).noDataSince, qint64(-1));
    QVERIFY(rig.engine.getLastMetaIndexResult(0).level > 0.0f);
}

// New settings keep the index's last value until the next one; settings that leave it no
// channel (a name the montage lacks) stop its metering, and it reads -1 instead of its last value.
void EngineTest::indexWithoutChannelsIsNotMetered()
{
    EngineRig rig(1, 100.0f);
    rig.engine.startSpectrumCalculation(1.0f, 0.2f, 50.0f);
    const auto meter = [&rig](const QVector<int> &channels) {
        rig.engine.startMetaIndexMetering(0, channels, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    };
    meter({0});
    int b = 0;
    // Five blocks of 200 ms make a second. `b` is shared by all calls, so the sine runs on
    // unbroken through every change of settings.
    const auto feedSeconds = [&](int seconds) {
        for (int i = 0; i < seconds * 5; ++i, ++b)
            rig.feed(ChannelDataVector{sines(20, 100.0f, {{10.0, 100.0}}, 0.0, b * 20)});
    };
    feedSeconds(2);
    const RhythmNormSample fed = rig.engine.getLastMetaIndexResult(0);
    QVERIFY(fed.level > 0.0f);

    meter({0});
    QCOMPARE(rig.engine.getLastMetaIndexResult(0).level, fed.level);

    meter({});
    feedSeconds(2);
    const RhythmNormSample unmetered = rig.engine.getLastMetaIndexResult(0);
    // -1 marks an index that is not metered, which sets it apart from a metered index whose level
    // has fallen to 0.
    QCOMPARE(unmetered.level, -1.0f);
    QCOMPARE(unmetered.value, -1.0f);

    meter({0});
    feedSeconds(1);
    // A level of 0 is valid here; the check only needs to tell metering from the -1 above.
    QVERIFY(rig.engine.getLastMetaIndexResult(0).level >= 0.0f);
}

void EngineTest::rhythmHistoryEntriesHoldOnlyTheirSamples()
{
    // The history keeps up to 10000 entries: one that holds spare room (an appended vector nearly
    // doubles it) doubles what a long run keeps, 40 MiB instead of 20 MiB at 64 channels.
    const int channels = 64;
    EngineRig rig(channels, 100.0f);
    rig.engine.startSpectrumCalculation(0.1f, 0.01f, 0.0f);
    rig.engine.enableDataGrabMode(true);
    const QVector<float> signal = sines(30, 100.0f, {{20.0, 40.0}});
    // Windows of 10 samples move by one, so 30 single-sample blocks give 21 spectra and as many
    // history entries.
    rig.feedInBlocks(ChannelDataVector(channels, signal), 1);

    const QVector<QVector<StandartRhythmSample>> rhythms = rig.engine.grabLastStandartRhythms(rig.engine.openGrabClient());
    QVERIFY(rhythms.size() > 10);
    for (const QVector<StandartRhythmSample> &entry : rhythms) {
        QCOMPARE(entry.size(), channels);
        // The size alone would not reveal spare room, so the capacity is compared as well.
        QCOMPARE(entry.capacity(), channels);
    }
}

void EngineTest::historiesStayBounded()
{
    EngineRig rig(1, 100.0f);
    rig.engine.setStorageTimeSeconds(2); // ring of 200 samples
    // 10-sample windows moved by one sample: every one-sample block completes a spectrum.
    rig.engine.startSpectrumCalculation(0.1f, 0.01f, 0.0f);
    rig.engine.startMetaIndexMetering(0, QVector<int>{0}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    rig.engine.enableDataGrabMode(true);
    // The first 9 blocks complete no window, so 91 more spectra than the limit are made and the
    // oldest 91 must be dropped.
    const QVector<float> signal = sines(CortexCore::RhythmHistoryLimit + 100, 100.0f, {{20.0, 40.0}});
    rig.feedInBlocks({signal}, 1);

    // The client is opened after all the feeding and still receives the stored history. Reading
    // one kind of data does not use up the others, so one client serves all three grabs.
    const CortexCore::GrabClient client = rig.engine.openGrabClient();
    const QVector<QVector<StandartRhythmSample>> rhythms = rig.engine.grabLastStandartRhythms(client);
    QCOMPARE(rhythms.size(), CortexCore::RhythmHistoryLimit);
    QCOMPARE(rhythms.last().value(0).timestamp, rig.now());
    // Entries are 10 ms apart, and N entries span N - 1 steps, hence the limit minus 1.
    QCOMPARE(rhythms.first().value(0).timestamp, rig.now() - 10 * (CortexCore::RhythmHistoryLimit - 1));

    const QVector<RhythmNormSample> index = rig.engine.grabMetaIndexData(0, client);
    // The index history is bounded by the storage time, not by the rhythm limit: 2 s at 100 Hz
    // gives 200 entries.
    QCOMPARE(index.size(), 200);
    QCOMPARE(index.last().timestamp, rig.now());

    const QVector<TimestampedData> spectra = rig.engine.grabSpectrumData(client);
    QCOMPARE(spectra.size(), 201); // one per 10 ms, at most 2000 ms older than the newest
    QCOMPARE(spectra.first().timestamp, rig.now() - 2000);
    QCOMPARE(spectra.last().timestamp, rig.now());
}
