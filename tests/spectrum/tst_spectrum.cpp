/*
 * Tests SpectrumAnalyzer, which collects samples, cuts them into overlapping windows, tapers and
 * transforms each one and sums the amplitudes into bands. Small cases are checked against numbers
 * worked out by hand; spectra and transforms of noisy signals go through SignalReference::ask to a
 * numpy script that returns error figures. Most cases start from engineAnalyser. Rate, window and
 * step have to be set before samples count, and the output of band values has to be on before the
 * spectrum it is wanted for.
 */
#include "core/spectrum/SpectrumAnalyzer.h"
#include "signal_common/SignalReference.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <complex>
#include <memory>

namespace {

// The engine's analyser: the five standard bands in the engine's order, then rate, taper,
// window and step.
std::unique_ptr<SpectrumAnalyzer> engineAnalyser(float rate, float window, float step, float percent)
{
    // The order of the addRhythm calls is the order of rhythms() and rhythmIndexes(), and
    // bandBinsAt125Hz compares it position by position. Reordering the bands here breaks that
    // test.
    auto analyser = std::make_unique<SpectrumAnalyzer>();
    analyser->setChannelName(QStringLiteral("O1"));
    analyser->addRhythm(QStringLiteral("alpha"), 8, 14);
    analyser->addRhythm(QStringLiteral("beta"), 14, 35);
    analyser->addRhythm(QStringLiteral("theta"), 4, 8);
    analyser->addRhythm(QStringLiteral("delta"), 0.5f, 4);
    analyser->addRhythm(QStringLiteral("gamma"), 35, 50);
    analyser->setDataFrequency(rate);
    analyser->setSmoothingWindowPercent(percent);
    analyser->setWindowSize(window);
    analyser->setWindowStep(step);
    return analyser;
}

// The phase is 0 at the first sample. The value is worked out in double and rounded to float once,
// so the rounding of the input stays far below the tolerances of the tests.
QVector<float> sine(int count, float rate, double frequency, double amplitude, double offset = 0.0)
{
    QVector<float> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = float(offset + amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
    return x;
}

} // namespace

class SpectrumTest : public QObject
{
    Q_OBJECT
private slots:
    void configurationOfTheEngine_data()
    {
        // Window and step are seconds times rate: 4 s x 125 Hz = 500 samples and 0.2 s x 125 Hz =
        // 25. The transform length is the next power of two, 512 for 500.
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("windowSamples");
        QTest::addColumn<int>("stepSamples");
        QTest::addColumn<int>("nfft");
        QTest::newRow("125 Hz") << 125.0f << 500 << 25 << 512;
        QTest::newRow("250 Hz") << 250.0f << 1000 << 50 << 1024;
        QTest::newRow("500 Hz") << 500.0f << 2000 << 100 << 2048;
        QTest::newRow("1000 Hz") << 1000.0f << 4000 << 200 << 4096;
    }
    void configurationOfTheEngine()
    {
        QFETCH(float, rate);
        QFETCH(int, windowSamples);
        QFETCH(int, stepSamples);
        QFETCH(int, nfft);
        const auto analyser = engineAnalyser(rate, 4.0f, 0.2f, 50.0f);
        QCOMPARE(analyser->windowSamples(), windowSamples);
        QCOMPARE(analyser->stepSamples(), stepSamples);
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumNFFT(rate, windowSamples), nfft);
        // A real signal needs only the bins from 0 Hz up to and including half the rate: 512 / 2 +
        // 1 = 257.
        QCOMPARE(analyser->getFrequencies().size(), nfft / 2 + 1);
        // The same step holds for all rows, because the rate and the transform length double
        // together: 125 / 512 = 1000 / 4096 = 0.244140625 Hz.
        QCOMPARE(analyser->getFrequencyStep(), 0.244140625f);
        QCOMPARE(analyser->getFrequencies().last(), rate / 2);
    }

    void bandBinsAt125Hz()
    {
        // Bins on a shared edge belong to the upper band.
        const auto analyser = engineAnalyser(125.0f, 4.0f, 0.2f, 50.0f);
        using Range = QPair<int, int>;
        // Each range runs from the first bin at or above the lower edge to the first bin at or
        // above the upper edge, the latter not included. For alpha, 8 / 0.244140625 = 32.8 gives
        // 33 and 14 / 0.244140625 = 57.3 gives 58, which is also where beta starts.
        QCOMPARE(analyser->rhythmIndexes(),
                 (QList<Range>{Range(33, 58), Range(58, 144), Range(17, 33), Range(3, 17), Range(144, 205)}));
    }

    void nfftAndFrequencyHelpers()
    {
        // A power of two is kept, anything between two powers goes up to the higher one, and 0
        // stays 0.
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumNFFT(125, 0), 0);
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumNFFT(125, 1), 1);
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumNFFT(125, 512), 512);
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumNFFT(125, 513), 1024);
        // The second argument is the number of entries, not the transform length: 5 entries belong
        // to a length of 8, so the step is 100 / 8 = 12.5 Hz.
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumFrequencies(100, 5), (QVector<float>{0, 12.5f, 25, 37.5f, 50}));
        // This helper takes the window length and rounds it up itself, 500 to 512. The one below
        // takes the transform length as it is: 125 / 1024.
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumFrequenciesStep(125, 500), 0.244140625f);
        QCOMPARE(SpectrumAnalyzer::CalcSpectrumFrequenciesStepFromNFFT(125, 1024), 0.1220703125f);
        // Before a rate and window are set the axis has one entry and no step.
        SpectrumAnalyzer analyser;
        // Adding a band this early must work too, while there is no frequency step to place it
        // with.
        analyser.addRhythm(QStringLiteral("alpha"), 8, 14);
        QCOMPARE(analyser.getFrequencies(), QVector<float>{0.0f});
        QCOMPARE(analyser.getFrequencyStep(), 0.0f);
    }

    void settersClamp()
    {
        SpectrumAnalyzer analyser;
        // The percentage is limited to 0 to 50. At 50 the tapers of the two ends meet in the
        // middle and form the full Hann taper.
        analyser.setSmoothingWindowPercent(80);
        QCOMPARE(analyser.getSmoothingWindowPercent(), 50.0f);
        analyser.setSmoothingWindowPercent(-3);
        QCOMPARE(analyser.getSmoothingWindowPercent(), 0.0f);
        // Window and step have lower limits of 0.1 s and 0.01 s, and a negative rate becomes 0,
        // which counts as no rate.
        analyser.setWindowSize(0.05f);
        QCOMPARE(analyser.getWindowSize(), 0.1f);
        analyser.setWindowStep(0.001f);
        QCOMPARE(analyser.getWindowStep(), 0.01f);
        analyser.setDataFrequency(-10);
        QCOMPARE(analyser.getDataFrequency(), 0.0f);
    }

    void windowsAreTakenFromTheBuffer()
    {
        const auto analyser = engineAnalyser(125.0f, 4.0f, 0.2f, 50.0f);
        QSignalSpy spectra(analyser.get(), &SpectrumAnalyzer::spectrumCalculated);
        QSignalSpy rhythms(analyser.get(), &SpectrumAnalyzer::spectrumRhythmsCalculated);
        const QVector<float> x = sine(600, 125.0f, 10.0, 20.0);
        // One sample short of the window of 500: nothing is calculated, but the samples are kept.
        QVERIFY(analyser->addDataSample(x.mid(0, 499)).isEmpty());
        // The 500th sample completes the window. Afterwards only the step of 25 samples is
        // dropped, so 475 stay for the overlap with the next window.
        const QVector<float> spectrum = analyser->addDataSample(x.mid(499, 1));
        QCOMPARE(spectrum.size(), 257);
        QCOMPARE(analyser->bufferedSamples(), 475);
        QCOMPARE(analyser->getLastSpectrum(), spectrum);
        // One signal of each kind for two calls: the call that gave no spectrum emitted nothing.
        QCOMPARE(spectra.count(), 1);
        QCOMPARE(rhythms.count(), 1);

        // Blocks longer than the step: one window per call, the rest stays buffered.
        QVERIFY(!analyser->addDataSample(x.mid(0, 100)).isEmpty());
        // 475 + 100 = 575 samples hold a window, and 25 are dropped: 550. Each further block of
        // 100 adds 75, so a caller that wants the buffer level has to pass blocks no longer than
        // the step.
        QCOMPARE(analyser->bufferedSamples(), 475 + 75);
        QVERIFY(!analyser->addDataSample(x.mid(0, 100)).isEmpty());
        QCOMPARE(analyser->bufferedSamples(), 475 + 150);

        // Every reconfiguration drops the buffered samples.
        analyser->setWindowStep(0.4f);
        // Samples gathered under the old settings are not mixed into a window of the new ones. The
        // new step is 0.4 s x 125 Hz = 50 samples.
        QCOMPARE(analyser->bufferedSamples(), 0);
        QCOMPARE(analyser->stepSamples(), 50);
    }

    void stepOfLessThanOneSampleStillAdvances()
    {
        // 20 Hz x 0.01 s rounds to 0 samples; the window still moves on by one per spectrum.
        SpectrumAnalyzer analyser;
        analyser.setDataFrequency(20.0f);
        analyser.setWindowSize(1.0f);
        analyser.setWindowStep(0.01f);
        QCOMPARE(analyser.stepSamples(), 0);
        // 25 samples hold a window of 20. One spectrum is taken and one sample dropped, which
        // leaves 24. With an advance of 0 the same window would come up again and again.
        analyser.addDataSample(QVector<float>(25, 1.0f));
        QCOMPARE(analyser.bufferedSamples(), 24);
    }

    void unconfiguredAnalyserKeepsNothing()
    {
        SpectrumAnalyzer analyser; // no rate: no window can ever be taken
        // If the samples were kept, the buffer would grow for as long as data arrives, since no
        // window ever removes any.
        for (int i = 0; i < 10; ++i)
            QVERIFY(analyser.addDataSample(QVector<float>(100, 1.0f)).isEmpty());
        QCOMPARE(analyser.bufferedSamples(), 0);
    }

    // Spectra, band percentages and the total against numpy's rfft with the Tukey taper.
    void spectraMatchNumpy_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<float>("window");
        QTest::addColumn<float>("percent");
        QTest::newRow("125 Hz, 4 s, 50 %") << 125.0f << 4.0f << 50.0f;
        QTest::newRow("250 Hz, 4 s, 50 %") << 250.0f << 4.0f << 50.0f;
        QTest::newRow("500 Hz, 4 s, 50 %") << 500.0f << 4.0f << 50.0f;
        QTest::newRow("1000 Hz, 4 s, 50 %") << 1000.0f << 4.0f << 50.0f;
        QTest::newRow("125 Hz, 4 s, no taper") << 125.0f << 4.0f << 0.0f;
        QTest::newRow("125 Hz, 4 s, 10 %") << 125.0f << 4.0f << 10.0f;
        QTest::newRow("250 Hz, 2 s, 25 %") << 250.0f << 2.0f << 25.0f;
        // 128 Hz x 4 s = 512 samples fill the transform exactly, while 500 samples at 125 Hz are
        // padded with zeros up to 512.
        QTest::newRow("128 Hz, 4 s: N = NFFT") << 128.0f << 4.0f << 50.0f;
        QTest::newRow("100 Hz, 5.01 s: odd N") << 100.0f << 5.01f << 10.0f;
        QTest::newRow("20 Hz, 0.2 s: N = 4") << 20.0f << 0.2f << 50.0f;
        // The axis ends at half the rate. 40 Hz lies inside gamma (35-50 Hz), and 32 Hz in the
        // next row lies inside beta and below gamma.
        QTest::newRow("80 Hz, 4 s: gamma past the top") << 80.0f << 4.0f << 50.0f;
        QTest::newRow("64 Hz, 4 s: beta past the top, gamma above it") << 64.0f << 4.0f << 50.0f;
    }
    void spectraMatchNumpy()
    {
        QFETCH(float, rate);
        QFETCH(float, window);
        QFETCH(float, percent);
        const auto analyser = engineAnalyser(rate, window, 0.2f, percent);
        // The length comes from the analyser, because calculateSpectrum refuses a window of any
        // other length.
        const int n = analyser->windowSamples();
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        const QVector<float> x = SignalReference::testSignal(n, rate, {3.0f, 10.3f, 22.0f, 40.0f}, 11, 50.0f);
        // A copy is handed over, as x itself is still needed for the reference script.
        const QVector<float> spectrum = analyser->calculateSpectrum(QVector<float>(x));
        QVERIFY(!spectrum.isEmpty());

        const QMap<QString, float> rhythms = analyser->getLastRhythms();
        QVector<float> percents;
        QStringList bands;
        for (const SpectrumRhythm &band : analyser->rhythms()) {
            // Both lists are filled in one loop, so value i of the percentages belongs to band i
            // of the argument. "sum" is not one of the bands and goes to the script as an array of
            // its own.
            percents << rhythms.value(band.name);
            bands << QStringLiteral("%1:%2:%3").arg(band.name).arg(double(band.low)).arg(double(band.high));
        }
        const auto reply = SignalReference::ask(
            QStringLiteral("spectrum_reference.py"),
            {QStringLiteral("mode=spectrum"), QStringLiteral("fs=%1").arg(double(rate)),
             QStringLiteral("percent=%1").arg(double(percent)), QStringLiteral("bands=") + bands.join(',')},
            {{QStringLiteral("window"), x}, {QStringLiteral("spectrum"), spectrum},
             {QStringLiteral("percents"), percents}, {QStringLiteral("total"), {rhythms.value(QStringLiteral("sum"))}}});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        // A value missing from the reply reads as NaN, and NaN < 1e-5 is false, so an incomplete
        // reply fails instead of passing.
        QVERIFY2(reply[QStringLiteral("spectrum_error")] < 1e-5, qPrintable(QString::number(reply[QStringLiteral("spectrum_error")])));
        QVERIFY2(reply[QStringLiteral("percent_error")] < 1e-3, qPrintable(QString::number(reply[QStringLiteral("percent_error")])));
        QVERIFY2(reply[QStringLiteral("total_error")] < 1e-5, qPrintable(QString::number(reply[QStringLiteral("total_error")])));
    }

    // A sine at the centre of a bin, with N = NFFT: its amplitude at that bin; with the full
    // Hann taper half of it at each neighbour (the taper gain of 2 makes up for the window).
    void sineAtTheCentreOfABin_data()
    {
        QTest::addColumn<float>("percent");
        QTest::addColumn<double>("neighbours");
        QTest::newRow("no taper") << 0.0f << 0.0;
        QTest::newRow("Hann taper") << 50.0f << 0.5;
    }
    void sineAtTheCentreOfABin()
    {
        QFETCH(float, percent);
        QFETCH(double, neighbours);
        // 128 Hz / 512 = 0.25 Hz per bin, which puts 10 Hz exactly on bin 40.
        const auto analyser = engineAnalyser(128.0f, 4.0f, 0.2f, percent);
        QCOMPARE(analyser->windowSamples(), 512);
        const double amplitude = 12.5;
        const QVector<float> spectrum = analyser->calculateSpectrum(sine(512, 128.0f, 10.0, amplitude, 7.0));
        for (int k = 0; k < spectrum.size(); ++k) {
            // The offset of 7 must leave no trace, neither in bin 0 nor, with the Hann taper, in
            // bin 1. That works only if the mean is taken off before the taper is applied.
            const double expected = k == 40 ? amplitude : (k == 39 || k == 41) ? neighbours * amplitude : 0.0;
            QVERIFY2(std::fabs(spectrum[k] - expected) < 1e-4 * amplitude,
                     qPrintable(QStringLiteral("bin %1: %2").arg(k).arg(double(spectrum[k]))));
        }
        const QMap<QString, float> rhythms = analyser->getLastRhythms();
        const float total = rhythms.value(QStringLiteral("sum"));
        // The total is a sum of amplitudes, not of squares: 12.5 without taper, and 12.5 + 2 x
        // 6.25 = 25 with the Hann taper.
        QVERIFY(std::fabs(total - (1.0 + 2.0 * neighbours) * amplitude) < 1e-3);
        // Bins 39 to 41 are 9.75 to 10.25 Hz and lie well inside alpha, so the spread of the taper
        // takes nothing away from the band.
        QVERIFY(std::fabs(rhythms.value(QStringLiteral("alpha")) - 100.0f) < 1e-3f);
        QVERIFY(rhythms.value(QStringLiteral("beta")) < 1e-3f);
        // QMap sorts its keys, so this is alphabetical order and not the order in which the bands
        // were added.
        QCOMPARE(rhythms.keys(), (QStringList{"alpha", "beta", "delta", "gamma", "sum", "theta"}));
    }

    void degenerateSpectra()
    {
        const auto analyser = engineAnalyser(125.0f, 4.0f, 0.2f, 50.0f);
        // An all-zero window: zero amplitudes, no band powers.
        const QVector<float> zeros = analyser->calculateSpectrum(QVector<float>(500, 0.0f));
        QCOMPARE(zeros, QVector<float>(257, 0.0f));
        // Percentages are shares of the total, and the total is 0 here, so there is no map rather
        // than a map of quotients by zero.
        QVERIFY(analyser->getLastRhythms().isEmpty());

        // A window of the wrong length empties the last spectrum.
        QVERIFY(analyser->calculateSpectrum(QVector<float>(499, 1.0f)).isEmpty());
        // The earlier spectrum is not left behind, so a caller cannot take it for the result of
        // the refused window.
        QVERIFY(analyser->getLastSpectrum().isEmpty());

        // Without bands there is no band-power map, not even "sum".
        SpectrumAnalyzer bare;
        bare.setDataFrequency(125);
        bare.setWindowSize(4);
        QVERIFY(!bare.calculateSpectrum(sine(500, 125, 10, 5)).isEmpty());
        QVERIFY(bare.calculateRhythms(bare.getLastSpectrum()).isEmpty());
    }

    // At 64 Hz the axis ends at 32 Hz: beta (14-35 Hz) takes the bins up to the last one, gamma
    // (35-50 Hz) has none and reads 0.
    void bandPastTheLastFrequencyEndsThere()
    {
        const auto analyser = engineAnalyser(64.0f, 4.0f, 0.2f, 50.0f);
        // Switched on before the spectrum is calculated, since the values of the bands are kept
        // only from then on.
        analyser->setOutputRhythmsValues(true);
        const QVector<float> spectrum = analyser->calculateSpectrum(sine(analyser->windowSamples(), 64.0f, 31.0, 20.0));
        const QMap<QString, float> rhythms = analyser->getLastRhythms();
        QVERIFY2(rhythms.value(QStringLiteral("beta")) > 99.0f, qPrintable(QString::number(double(rhythms.value("beta")))));
        // The default of -1 tells a band that reads 0 from a band missing in the map.
        QCOMPARE(rhythms.value(QStringLiteral("gamma"), -1.0f), 0.0f);
        // 256 samples give 129 bins of 0.25 Hz. Beta starts at 14 / 0.25 = bin 56 and takes the
        // rest, 129 - 56 = 73 values.
        QCOMPARE(analyser->getLastRhythmsValues().value(QStringLiteral("beta")).size(), spectrum.size() - 56);
        QVERIFY(std::fabs(analyser->calcMaximumDominantFrequency(QStringLiteral("beta"), 0) - 31.0f) < 0.01f);
        // calculateCustomRhythm gives a fraction of 1 and the map gives percent, hence the factor
        // 0.01.
        QVERIFY(std::fabs(analyser->calculateCustomRhythm(14, 35) - 0.01f * rhythms.value(QStringLiteral("beta"))) < 1e-5f);
    }

    void bandQueries()
    {
        const auto analyser = engineAnalyser(128.0f, 4.0f, 0.2f, 0.0f);
        const QVector<float> x = sine(512, 128.0f, 10.0, 10.0);
        analyser->calculateSpectrum(QVector<float>(x));
        // Without value output nothing is kept for the frequency queries.
        QVERIFY(analyser->getLastRhythmsValues().isEmpty());
        QCOMPARE(analyser->calcMaximumDominantFrequency(QStringLiteral("alpha"), 0), 0.0f);
        QCOMPARE(analyser->calcWeightedAverageFrequency(QStringLiteral("alpha")), 0.0f);

        analyser->setOutputRhythmsValues(true);
        QVector<float> y = sine(512, 128.0f, 10.0, 10.0);
        const QVector<float> second = sine(512, 128.0f, 12.5, 4.0);
        // At 0.25 Hz per bin the two sines fall on bins 40 and 50, both inside alpha, so neither
        // leaks into other bins without a taper.
        for (int i = 0; i < y.size(); ++i)
            y[i] += second[i];
        analyser->calculateSpectrum(std::move(y));
        const auto values = analyser->getLastRhythmsValues();
        // Alpha covers bins 32 to 55: 8 / 0.25 = 32 and 14 / 0.25 = 56, the latter not included.
        // "sum" keeps the whole spectrum.
        QCOMPARE(values.value(QStringLiteral("alpha")).size(), 56 - 32);
        QCOMPARE(values.value(QStringLiteral("sum")).size(), 257);
        // With a group width of 0 the strongest single bin is returned.
        QCOMPARE(analyser->calcMaximumDominantFrequency(QStringLiteral("alpha"), 0), 10.0f);
        // Weighted mean of 10 Hz (amplitude 10) and 12.5 Hz (amplitude 4).
        QVERIFY(std::fabs(analyser->calcWeightedAverageFrequency(QStringLiteral("alpha")) - (100.0 + 50.0) / 14.0) < 1e-3);
        // Groups of 1 Hz from 8 Hz: the group 10-11 Hz holds the strongest amplitude; its bins
        // average 10.375 Hz.
        QVERIFY(std::fabs(analyser->calcMaximumDominantFrequency(QStringLiteral("alpha"), 1.0) - 10.375) < 1e-4);
        // An unknown band also gives 0, the same answer as a band without kept values.
        QCOMPARE(analyser->calcMaximumDominantFrequency(QStringLiteral("mu"), 0), 0.0f);

        // Custom band: a fraction of 1 of the total.
        const float share = analyser->calculateCustomRhythm(8, 14);
        QVERIFY(std::fabs(share - analyser->getLastRhythms().value(QStringLiteral("alpha")) / 100.0f) < 1e-6f);

        // Without bands the total comes from the last spectrum itself.
        SpectrumAnalyzer bare;
        bare.setDataFrequency(128);
        bare.setWindowSize(4);
        QCOMPARE(bare.calculateCustomRhythm(8, 14), 0.0f); // no spectrum yet
        bare.calculateSpectrum(sine(512, 128.0f, 10.0, 10.0));
        // The sine is the only content, so a band around it holds the whole total. The edges need
        // not match a band added before.
        QVERIFY(std::fabs(bare.calculateCustomRhythm(9.5f, 10.5f) - 1.0f) < 1e-5f);
    }

    // The radix-2 transform against numpy.fft.fft, in a separate and in the same array.
    void fftMatchesNumpy_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("inPlace");
        // The lengths go from the smallest transform up to the longest one the engine settings
        // above need.
        for (int n : {2, 4, 8, 16, 32, 256, 512, 4096}) {
            QTest::addRow("n = %d", n) << n << false;
            QTest::addRow("n = %d in place", n) << n << true;
        }
    }
    void fftMatchesNumpy()
    {
        QFETCH(int, n);
        QFETCH(bool, inPlace);
        QRandomGenerator random(static_cast<quint32>(n));
        QVector<std::complex<float>> in(n), out(n);
        QVector<float> re(n), im(n);
        for (int i = 0; i < n; ++i) {
            re[i] = float(random.generateDouble() * 2 - 1);
            im[i] = float(random.generateDouble() * 2 - 1);
            in[i] = {re[i], im[i]};
        }
        if (inPlace) {
            SpectrumAnalyzer::fft(n, in.data(), in.data());
            out = in;
        } else {
            // QVector shares its data until it is written to. The non-const in.data() below
            // detaches it, so original keeps the values from before the call and shows whether the
            // transform wrote to its input.
            const QVector<std::complex<float>> original = in;
            SpectrumAnalyzer::fft(n, in.data(), out.data());
            QCOMPARE(in, original);
        }
        // ask() passes float arrays only, so the complex values travel as separate real and
        // imaginary parts.
        QVector<float> outRe(n), outIm(n);
        for (int i = 0; i < n; ++i)
            outRe[i] = out[i].real(), outIm[i] = out[i].imag();
        const auto reply = SignalReference::ask(QStringLiteral("spectrum_reference.py"), {QStringLiteral("mode=fft")},
                                                {{QStringLiteral("re"), re}, {QStringLiteral("im"), im},
                                                 {QStringLiteral("out_re"), outRe}, {QStringLiteral("out_im"), outIm}});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QVERIFY2(reply[QStringLiteral("fft_error")] < 1e-6, qPrintable(QString::number(reply[QStringLiteral("fft_error")])));
    }

    void twiddleAndConversionHelpers()
    {
        std::complex<float> w;
        // The factor is exp(-2 pi i k / n), the sign of the forward transform: a quarter turn
        // gives -i, and 3/8 of a turn makes both parts negative.
        SpectrumAnalyzer::make_w(1, 4, w);
        QVERIFY(std::abs(w - std::complex<float>(0, -1)) < 1e-6f);
        SpectrumAnalyzer::make_w(3, 8, w);
        QVERIFY(std::abs(w - std::complex<float>(-float(M_SQRT1_2), -float(M_SQRT1_2))) < 1e-6f);

        // A size that is not a power of two is outside the transform: nothing is written.
        QVector<std::complex<float>> six(6, {1, 1}), untouched(6, {7, 7});
        SpectrumAnalyzer::fft(6, six.data(), untouched.data());
        QCOMPARE(untouched, QVector<std::complex<float>>(6, {7, 7}));

        QVector<float> data{1, 2, 3};
        QVector<std::complex<float>> out{{9, 5}};
        // Only the real parts are taken from data. The array grows to 5 entries, with zeros after
        // the three values, and an imaginary part already there stays: {9, 5} becomes {1, 5}. A
        // caller with a real signal has to pass an array whose imaginary parts are 0.
        SpectrumAnalyzer::ConvertDataForFFt(5, data, out);
        QCOMPARE(out, (QVector<std::complex<float>>{{1, 5}, {2, 0}, {3, 0}, {0, 0}, {0, 0}}));
    }
};

QTEST_GUILESS_MAIN(SpectrumTest)
#include "tst_spectrum.moc"
