/*
 * Runs a synthetic recording through the whole engine and has a Python script recompute the
 * outcome independently. The helpers make a repeatable four-channel stream and turn results into
 * plain float arrays. The test feeds the stream block by block, collecting filtered samples from
 * every block but spectrum-based values only when a new spectrum is ready, then hands everything
 * to the script in one request. The script answers with error figures, and the test sets their
 * limits.
 */
#include "EngineTest.h"
#include "EngineTestSupport.h"

#include "signal_common/SignalReference.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The counts checked later rest on these: 250 * 24 = 6000 samples split evenly into 600 blocks,
// and 10 divides the 50-sample spectrum step, so each spectrum falls due at the end of a block.
constexpr float Rate = 250.0f;
constexpr int Seconds = 24;
constexpr int BlockLength = 10;

// Four device channels of 24 s at 250 Hz: alpha and beta whose strength drifts slowly (so the
// indexes move), theta, noise, offsets and mains hum; channel 2 is far too strong to count as
// good signal.
ChannelDataVector deviceStream()
{
    const int count = int(Rate) * Seconds;
    QRandomGenerator random(20240301);
    // Uniform noise between -1 and 1 has a standard deviation of 1 / sqrt(3); the factor 1.7320508
    // brings it to 1, so sigma is the real deviation.
    const auto noise = [&random](double sigma) { return sigma * 2.0 * (random.generateDouble() - 0.5) * 1.7320508; };
    ChannelDataVector inputs(4, QVector<float>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / double(Rate);
        // Swings between 0.5 and 1.5 over 20 s, which takes the 10 Hz part of channel 0 from 30 to
        // 90. The beta gain has another period, so the two do not move in step.
        const double alphaGain = 1.0 + 0.5 * std::sin(2.0 * M_PI * 0.05 * t);
        const double betaGain = 1.0 + 0.5 * std::sin(2.0 * M_PI * 0.07 * t + 1.0);
        inputs[0][i] = float(40.0 + 60.0 * alphaGain * std::sin(2.0 * M_PI * 10.0 * t)
                             + 15.0 * std::sin(2.0 * M_PI * 20.0 * t) + 10.0 * std::sin(2.0 * M_PI * 6.0 * t)
                             + noise(5.0));
        inputs[1][i] = float(-20.0 + 40.0 * betaGain * std::sin(2.0 * M_PI * 20.0 * t + 0.3)
                             + 25.0 * std::sin(2.0 * M_PI * 6.0 * t) + 20.0 * std::sin(2.0 * M_PI * 10.0 * t + 1.1)
                             + noise(5.0));
        inputs[2][i] = float(300.0 * std::sin(2.0 * M_PI * 10.0 * t + 0.7) + noise(10.0));
        inputs[3][i] = float(30.0 * std::sin(2.0 * M_PI * 6.0 * t + 2.0) + 100.0 * std::sin(2.0 * M_PI * 50.0 * t)
                             + noise(3.0));
    }
    return inputs;
}

// Lays the channels end to end, not interleaved: {{1, 2}, {3, 4}} becomes 1, 2, 3, 4.
QVector<float> flatten(const ChannelDataVector &channels)
{
    QVector<float> flat;
    for (const QVector<float> &channel : channels)
        flat += channel;
    return flat;
}

QVector<float> indexRow(const RhythmNormSample &sample)
{
    return {sample.value, sample.lowThreshold, sample.topThreshold, sample.level};
}

} // namespace

// The whole pipeline (montage with a reference and scales, default filters, 4 s spectra every
// 0.2 s with a 50 % taper, rhythm shares, amplitude, quality, both indexes) against numpy/scipy
// computing everything from the raw stream, fed in blocks of 10 samples.
void EngineTest::pipelineMatchesReference()
{
    const ChannelDataVector inputs = deviceStream();
    // The numbers after the name are the device channel and its reference, -1 for none; the last
    // one is the scale. "Ref" is thus channel 3 against channel 0, scaled by 0.5.
    const QList<MontageChannel> montage = {
        MontageChannel("O1", 0, -1, 0, 0, 0, 1.0f), MontageChannel("O2", 1, -1, 0, 0, 0, 1.0f),
        MontageChannel("Big", 2, -1, 0, 0, 0, 2.0f), MontageChannel("Ref", 3, 0, 0, 0, 0, 0.5f)};
    const QVector<int> meditationChannels = {0, 1, 2};
    const QVector<int> concentrationChannels = {0, 1, 3};

    EngineRig rig(1, Rate);
    DeviceInfo info;
    info.channelModes.insert(4, Rate);
    // Replaces the rig's one-channel device. Spectra and metering are started after it, so that
    // they are set up for these four channels.
    QVERIFY(rig.engine.startDevice(info, montage, 4));
    rig.engine.startSpectrumCalculation(4.0f, 0.2f, 50.0f);
    for (int index : {0, 1}) {
        rig.engine.startMetaIndexMetering(index, index == 0 ? meditationChannels : concentrationChannels,
                                          20, 60, 0, 45, 5, 80, 100, 50, 20, 4, true);
    }

    QSignalSpy results(&rig.engine, &CortexCore::newCortexDataResult);
    QVector<float> spectra, percents, amplitude, quality, meditation, concentration;
    ChannelDataVector filtered(4);
    const int count = inputs[0].size();
    for (int start = 0; start < count; start += BlockLength) {
        ChannelDataVector block;
        for (const QVector<float> &channel : inputs)
            block.append(channel.mid(start, BlockLength));
        const CortexDataResult result = rig.feed(block);
        // Must come before the skip below: every block brings filtered samples, but only 101 of
        // the 600 bring a spectrum.
        for (int c = 0; c < 4; ++c)
            filtered[c] += result.data[c];
        if (!result.hasSpectrum)
            continue;
        // The engine hands out just its latest rhythms, so they are read before the next block is
        // fed.
        const QVector<StandartRhythmSample> rhythms = rig.engine.getLastStandartRhythms();
        for (int c = 0; c < 4; ++c) {
            spectra += result.spectrum[c];
            const StandartRhythmSample &r = rhythms[c];
            percents += QVector<float>{r.alpha, r.beta, r.gamma, r.delta, r.theta};
            amplitude.append(r.amplitude);
            quality.append(float(result.signalQuality[c]));
        }
        meditation += indexRow(result.meditation);
        concentration += indexRow(result.concentration);
    }
    QCOMPARE(results.count(), count / BlockLength);

    QStringList montageText;
    for (const MontageChannel &channel : montage)
        montageText << QStringLiteral("%1:%2:%3").arg(channel.index).arg(channel.referenceIndex).arg(double(channel.scale));
    // The norm list orders its numbers differently from startMetaIndexMetering: each history size
    // follows its own range (0, 45, 50 and 5, 80, 20), and the value history of 100 comes after
    // both.
    const SignalReference::Reply reply = SignalReference::ask(
        QStringLiteral("engine_pipeline.py"),
        {QStringLiteral("fs=%1").arg(double(Rate)), "channels=4", "window=4", "step=0.2", "taper=50",
         "montage=" + montageText.join(','), "meditation=0,1,2", "concentration=0,1,3",
         "norm=20,60,0,45,50,5,80,20,100,4,1"},
        {{"input", flatten(inputs)}, {"filtered", flatten(filtered)}, {"spectra", spectra},
         {"percents", percents}, {"amplitude", amplitude}, {"quality", quality},
         {"meditation", meditation}, {"concentration", concentration}});
    QVERIFY2(reply.ok, qPrintable(reply.error));

    // The first spectrum needs 1000 samples and each later one 50 more: (6000 - 1000) / 50 + 1 =
    // 101.
    QCOMPARE(reply["updates"], 101.0);
    QVERIFY2(reply["filtered_error"] < 1e-5, "filtered data");
    QVERIFY2(reply["spectrum_error"] < 1e-4, "spectra");
    QVERIFY2(reply["percent_error"] < 0.005, "rhythm percentages");
    QVERIFY2(reply["amplitude_error"] < 1e-5, "amplitudes");
    // Quality has to agree exactly, whereas the index levels may differ by up to one.
    QCOMPARE(reply["quality_mismatches"], 0.0);
    QVERIFY2(reply["index_value_error"] < 0.005, "index inputs");
    QVERIFY2(reply["index_threshold_error"] < 0.01, "index thresholds");
    QVERIFY2(reply["index_level_error"] <= 1.0, "index levels");
}
