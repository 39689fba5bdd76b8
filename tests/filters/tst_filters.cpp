/*
 * Checks the Butterworth, notch, FIR and direct-form IIR filters against scipy, against tabulated
 * numbers, and by measuring gain with sines. Tests that need scipy run the filter here, collect
 * input and output as named arrays, pass both to a Python script through SignalReference::ask, and
 * compare the error figures that come back with a bound. The other tests need no script: they read
 * the designed coefficients or run samples through. Filters carry state from call to call, so a
 * test either builds a new one or calls Reset between independent runs.
 */
#include "core/filters/ButterworthFilter.h"
#include "core/filters/FIRfilter.h"
#include "core/filters/IIRFilter.h"
#include "core/filters/NotchFilter.h"
#include "signal_common/SignalReference.h"
#include "toolkit/console/GlobalConsole.h"

#include <QtTest>

#include <cmath>
#include <memory>

using SignalReference::Arrays;

namespace {

using FilterPtr = std::unique_ptr<AbstractFilter>;

// The samples are taken by value, so the caller's vector stays as the untouched input while
// Process works in place on the copy. A length of -1 means the whole vector. The filter's state is
// not reset here: a second call on the same filter continues from the end of the first.
QVector<float> filtered(AbstractFilter &filter, QVector<float> samples)
{
    filter.Process(&samples, -1);
    return samples;
}

// Steady-state gain at one frequency, measured by filtering a long sine and fitting a sine and
// a cosine to the settled part of the output (independent of how the filter is built).
double measuredGain(AbstractFilter &filter, double sampleRate, double frequency,
                    double settleSeconds = 20.0, double measureSeconds = 20.0)
{
    // Clears what an earlier measurement left behind, so one filter can be measured many times in
    // a row, as the bisection in notchHalfPowerWidth does.
    filter.Reset();
    // A sine of 0 Hz is zero at each sample and would make the determinant below zero, so the gain
    // at 0 Hz is read from the last answer to a constant 1.
    if (frequency == 0.0) {
        float y = 0.0f;
        for (int i = 0; i < int(settleSeconds * sampleRate); ++i)
            y = filter.InternalProcess(1.0f);
        return std::fabs(y);
    }
    // With the default times and 125 Hz, the first 2500 samples are left to settle and the next
    // 2500 are measured.
    const int settle = int(settleSeconds * sampleRate);
    const int total = settle + int(measureSeconds * sampleRate);
    // Sums for the least-squares fit of y to a*sin + b*cos: ss, sc and cc describe the two basis
    // waves, ys and yc how strongly the output follows each of them.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int i = 0; i < total; ++i) {
        const double phase = 2.0 * M_PI * frequency * i / sampleRate;
        const double y = filter.InternalProcess(float(std::sin(phase)));
        // The filter still has to process the settling samples; only the sums skip them, because
        // the start-up transient would distort the fit.
        if (i < settle)
            continue;
        const double s = std::sin(phase), c = std::cos(phase);
        ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
    }
    // Solves the two normal equations by Cramer's rule. At exactly half the sample rate the sine
    // samples vanish and the determinant with them, so a probe has to stay below that.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    // The input has amplitude 1, so the length of (a, b) is the gain whatever the phase shift. An
    // output of half the height, a quarter period late, gives a = 0, b = -0.5 and a gain of 0.5.
    return std::hypot(a, b);
}

// The words serve both as the script's kind= argument and as row names. A type without its own
// case comes out as "bandstop", so pass only the four band types.
QString kindName(AbstractFilter::FilterTypeEnum type)
{
    switch (type) {
    case AbstractFilter::LowPass:
        return QStringLiteral("lowpass");
    case AbstractFilter::HighPass:
        return QStringLiteral("highpass");
    case AbstractFilter::BandPass:
        return QStringLiteral("bandpass");
    default:
        return QStringLiteral("bandstop");
    }
}

// The engine's default chain for one montage channel: high-pass 2 Hz, low-pass 40 Hz (both
// order 4), notch 50 Hz.
std::vector<FilterPtr> defaultChain(float sampleRate)
{
    // The vector owns the filters, and its order is the order in which the signal passes through
    // them. Low-pass and high-pass designs get their one cut-off in both frequency arguments.
    std::vector<FilterPtr> chain;
    chain.emplace_back(new ButterworthFilter(AbstractFilter::HighPass, 4, sampleRate, 2.0f, 2.0f));
    chain.emplace_back(new ButterworthFilter(AbstractFilter::LowPass, 4, sampleRate, 40.0f, 40.0f));
    chain.emplace_back(new NotchFilter(AbstractFilter::BandStop, sampleRate, 50.0f, 1.0f));
    return chain;
}

} // namespace

// Each private slot is a test that Qt Test finds by name. A slot ending in _data runs first and
// fills the table whose rows its partner fetches, so column names and types have to agree between
// the two.
class FiltersTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls cleanup() after every data row as well as after every plain test, so
    // freeData() runs between the rows of unusableDesignsPassSamplesThrough, which read the
    // console text.
    void cleanup() { GlobalConsole::freeData(); }

    // Frequency response (from the impulse response) and output against scipy.signal.butter
    // (order + order % 2, second-order sections) with sosfreqz and sosfilt, orders 1 to 8.
    void butterworthMatchesScipy_data()
    {
        // The filter type travels as an int, and the test casts it back to the enum, so the enum
        // needs no meta-type registration to be a column.
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("cutoff");
        QTest::addColumn<float>("sampleRate");
        QTest::newRow("low-pass 40 Hz at 125 Hz") << int(AbstractFilter::LowPass) << 40.0f << 125.0f;
        QTest::newRow("low-pass 40 Hz at 250 Hz") << int(AbstractFilter::LowPass) << 40.0f << 250.0f;
        QTest::newRow("low-pass 30 Hz at 1000 Hz") << int(AbstractFilter::LowPass) << 30.0f << 1000.0f;
        QTest::newRow("high-pass 2 Hz at 125 Hz") << int(AbstractFilter::HighPass) << 2.0f << 125.0f;
        QTest::newRow("high-pass 2 Hz at 250 Hz") << int(AbstractFilter::HighPass) << 2.0f << 250.0f;
        QTest::newRow("high-pass 0.5 Hz at 1000 Hz") << int(AbstractFilter::HighPass) << 0.5f << 1000.0f;
        QTest::newRow("high-pass 45 Hz at 125 Hz") << int(AbstractFilter::HighPass) << 45.0f << 125.0f;
    }
    void butterworthMatchesScipy()
    {
        QFETCH(int, type);
        QFETCH(float, cutoff);
        QFETCH(float, sampleRate);
        const auto filterType = AbstractFilter::FilterTypeEnum(type);
        const QVector<float> x = SignalReference::testSignal(20000, sampleRate, {1.0f, 10.0f, 35.0f, 48.0f});
        Arrays arrays{{QStringLiteral("x"), x}};
        QStringList orders;
        // An odd order is designed as the next even one, so orders 1 and 2 should both match
        // scipy's order 2, and 7 and 8 its order 8.
        for (int order = 1; order <= 8; ++order) {
            ButterworthFilter filter(filterType, order, sampleRate, cutoff, cutoff);
            // The impulse input is 32768 samples long, nearly 33 s at 1000 Hz, which gives the
            // slow tail of the 0.5 Hz high-pass time to die out before the response is computed
            // from it.
            arrays.append({QStringLiteral("h%1").arg(order), filtered(filter, SignalReference::impulse(1 << 15))});
            // Without this the tail of the impulse response would be added to the start of y.
            filter.Reset();
            arrays.append({QStringLiteral("y%1").arg(order), filtered(filter, x)});
            orders << QString::number(order);
        }
        // The script receives the array names with the order as suffix (h1, y1 up to h8, y8), and
        // orders= lists the same suffixes, so both sides have to be built from the same loop.
        const auto reply = SignalReference::ask(
            QStringLiteral("filters_reference.py"),
            {QStringLiteral("mode=butter"), QStringLiteral("kind=") + kindName(filterType),
             QStringLiteral("orders=") + orders.join(','), QStringLiteral("fc=%1").arg(double(cutoff)),
             QStringLiteral("fs=%1").arg(double(sampleRate))},
            arrays);
        // The error figures mean something only after a successful reply, so a script that fails
        // stops the row here with its own message.
        QVERIFY2(reply.ok, qPrintable(reply.error));
        for (const QString &order : orders) {
            const double response = reply[QStringLiteral("response_error_") + order];
            const double output = reply[QStringLiteral("output_error_") + order];
            // Designed and run in double precision; only the samples are single precision.
            QVERIFY2(response < 1e-5, qPrintable(QStringLiteral("order %1: response error %2").arg(order).arg(response)));
            QVERIFY2(output < 1e-6, qPrintable(QStringLiteral("order %1: output error %2").arg(order).arg(output)));
        }
    }

    // High-pass filters with cut-offs far below the sample rate, on an EEG-like signal that rides
    // on a large, drifting electrode offset: what comes out must be the small signal, not the
    // rounding errors of the offset.
    void lowCutoffsOnLargeOffsets_data()
    {
        QTest::addColumn<float>("cutoff");
        QTest::addColumn<float>("sampleRate");
        QTest::newRow("0.1 Hz at 1000 Hz") << 0.1f << 1000.0f;
        QTest::newRow("0.5 Hz at 1000 Hz") << 0.5f << 1000.0f;
        QTest::newRow("0.1 Hz at 250 Hz") << 0.1f << 250.0f;
    }
    void lowCutoffsOnLargeOffsets()
    {
        QFETCH(float, cutoff);
        QFETCH(float, sampleRate);
        // The fixed seed makes the noise the same on each run, so a failure can be repeated.
        QRandomGenerator random(3);
        // Two minutes of signal, 120000 samples at 1000 Hz, leave a 0.1 Hz high-pass ample time to
        // forget the jump onto the offset.
        QVector<float> x(int(sampleRate * 120));
        double drift = 0.0;
        for (int i = 0; i < x.size(); ++i) {
            // A random walk with steps of at most 0.25 either way; it stands for the drift of the
            // electrode.
            drift += 0.5 * (random.generateDouble() - 0.5);
            // The 10 Hz wave of amplitude 10 and noise of up to 10 either way ride on 5000. The
            // sum is formed in double and rounded once; near 5000 neighbouring floats lie about
            // 0.0005 apart, and the script gets the same rounded values as the filter.
            x[i] = float(5000.0 + drift + 20.0 * (random.generateDouble() - 0.5) + 10.0 * std::sin(2 * M_PI * 10 * i / sampleRate));
        }
        Arrays arrays{{QStringLiteral("x"), x}};
        // Each order gets a new filter, so no Reset is needed between the two runs.
        for (int order : {4, 8}) {
            ButterworthFilter filter(AbstractFilter::HighPass, order, sampleRate, cutoff, cutoff);
            arrays.append({QStringLiteral("y%1").arg(order), filtered(filter, x)});
        }
        // arg() prints a double with six significant digits, so the cut-off 0.1f reaches the
        // script as 0.1 and not as the longer expansion of the float.
        const auto reply = SignalReference::ask(
            QStringLiteral("filters_reference.py"),
            {QStringLiteral("mode=butter"), QStringLiteral("kind=highpass"), QStringLiteral("orders=4,8"),
             QStringLiteral("fc=%1").arg(double(cutoff)), QStringLiteral("fs=%1").arg(double(sampleRate))},
            arrays);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        for (const QString &order : {QStringLiteral("4"), QStringLiteral("8")}) {
            // The settled error is read here and not the whole-output one: the jump from 0 to
            // about 5000 at the first sample makes a start-up transient far larger than the signal
            // of interest.
            const double settled = reply[QStringLiteral("settled_error_") + order];
            QVERIFY2(settled < 1e-6, qPrintable(QStringLiteral("order %1: %2").arg(order).arg(settled)));
        }
    }

    // The default chain of every montage channel against scipy.signal.sosfilt of the same
    // cascade in double precision.
    void defaultChainMatchesScipy_data()
    {
        QTest::addColumn<float>("sampleRate");
        QTest::newRow("125 Hz") << 125.0f;
        QTest::newRow("250 Hz") << 250.0f;
        QTest::newRow("1000 Hz") << 1000.0f;
    }
    void defaultChainMatchesScipy()
    {
        QFETCH(float, sampleRate);
        // The frequencies meet each part of the chain: 0.5 Hz lies below the high-pass, 10 and 20
        // Hz in the pass band, and 50 Hz on the notch.
        const QVector<float> x = SignalReference::testSignal(int(sampleRate * 60), sampleRate, {0.5f, 10.0f, 20.0f, 50.0f});
        // x has to stay unfiltered because it is sent to the script as the input; only the copy is
        // filtered, in place.
        QVector<float> y = x;
        // Blocks of 25 samples, as a device delivers them: the state carries over.
        for (const FilterPtr &filter : defaultChain(sampleRate)) {
            // Each filter runs over the whole signal before the next one starts. That equals
            // passing each block down the chain, since a filter depends only on its own input and
            // state. qMin keeps a last block shorter than 25 inside the vector.
            for (int start = 0; start < y.size(); start += 25)
                filter->Process(y.data() + start, qMin(25, y.size() - start));
        }
        const auto reply = SignalReference::ask(QStringLiteral("filters_reference.py"),
                                                {QStringLiteral("mode=chain"), QStringLiteral("fs=%1").arg(double(sampleRate))},
                                                {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        // The bound is looser than the 1e-6 used for Butterworth filters alone because the chain
        // includes the notch, whose own comparison allows 1e-4.
        QVERIFY2(reply[QStringLiteral("output_error")] < 2e-4,
                 qPrintable(QString::number(reply[QStringLiteral("output_error")])));
    }

    // Both sections of a design share one numerator. The denominators are stored flat, three per
    // section, so section k starts at index 3 * k.
    void butterworthSectionsOfWorkedExamples_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("cutoff");
        QTest::addColumn<QVector<double>>("numerator");
        QTest::addColumn<QVector<double>>("denominators");
        QTest::addColumn<float>("gain");
        // One gain covers the whole cascade and makes the low-pass pass 0 Hz at 1: each numerator
        // sums to 4, the denominators to 1.553178 and 2.118130, and 0.205615 * 16 / 3.289833 is 1.
        QTest::newRow("low-pass 40 Hz") << int(AbstractFilter::LowPass) << 40.0f << QVector<double>{1, 2, 1}
                                        << QVector<double>{1, 0.463824, 0.089354, 1, 0.632535, 0.485595}
                                        << 0.205615f;
        // For the high-pass the gain is 1 at half the sample rate. With alternating signs the
        // numerators again give 4 and the denominators 3.651340 and 3.842331, so 0.876854 * 16 /
        // 14.029657 is 1.
        QTest::newRow("high-pass 2 Hz") << int(AbstractFilter::HighPass) << 2.0f << QVector<double>{1, -2, 1}
                                        << QVector<double>{1, -1.821049, 0.830291, 1, -1.916303, 0.926028}
                                        << 0.876854f;
    }
    void butterworthSectionsOfWorkedExamples()
    {
        QFETCH(int, type);
        QFETCH(float, cutoff);
        QFETCH(QVector<double>, numerator);
        QFETCH(QVector<double>, denominators);
        QFETCH(float, gain);
        ButterworthFilter filter(AbstractFilter::FilterTypeEnum(type), 4, 125.0f, cutoff, cutoff);
        // A plain low-pass is held in the input stage and a plain high-pass in the output stage.
        // The stage that a design does not use is null, hence the check before it is read.
        const IIRFilter *stage = type == AbstractFilter::LowPass ? filter.inputStage() : filter.outputStage();
        QVERIFY(stage);
        QCOMPARE(stage->sectionCount(), 2);
        QVERIFY(std::fabs(stage->gain() - gain) < 2e-6);
        // The numerators are whole numbers and are held to 1e-12. The denominators are tabulated
        // to six decimals, so they can agree only to about that precision.
        for (int k = 0; k < 2; ++k) {
            const QVector<double> b = stage->numerator(k);
            const QVector<double> a = stage->denominator(k);
            for (int j = 0; j < 3; ++j)
                QVERIFY2(std::fabs(b[j] - numerator[j]) < 1e-12, qPrintable(QString::number(b[j])));
            for (int j = 0; j < 3; ++j)
                QVERIFY2(std::fabs(a[j] - denominators[3 * k + j]) < 2e-6, qPrintable(QString::number(a[j])));
        }
        // The same design through the single-precision interface.
        QVector<QVector<float>> sections;
        float butterGain = 0.0f;
        // Order 3 is asked for on purpose: it is rounded up to 4, so the same two sections must
        // come back as from the order 4 filter above.
        ButterworthFilter::Butter(&sections, &butterGain, AbstractFilter::FilterTypeEnum(type), 3, cutoff, cutoff, 125.0f);
        QCOMPARE(sections.size(), 2);
        QVERIFY(std::fabs(butterGain - gain) < 2e-6);
        for (int k = 0; k < 2; ++k) {
            for (int j = 0; j < 3; ++j) {
                QCOMPARE(double(sections[k][j]), numerator[j]);
                // A section from Butter holds six values, the three numerator coefficients
                // followed by the three denominator ones, hence the offset of 3.
                QVERIFY(std::fabs(sections[k][3 + j] - denominators[3 * k + j]) < 2e-6);
            }
        }
    }

    // Gains given for the designs, measured with sines through the filters.
    void magnitudesOfWorkedExamples_data()
    {
        QTest::addColumn<int>("filter"); // 0 Butterworth, 1 notch
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("frequency"); // cut-off or centre
        QTest::addColumn<float>("sampleRate");
        QTest::addColumn<double>("probe");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("tolerance");
        const int lp = AbstractFilter::LowPass, hp = AbstractFilter::HighPass;
        const int bs = AbstractFilter::BandStop, bp = AbstractFilter::BandPass;
        QTest::newRow("LP 40/125 at 0 Hz") << 0 << lp << 40.f << 125.f << 0.0 << 1.0 << 1e-5;
        // A Butterworth filter has a gain of 1/sqrt(2), about 0.7071, at its cut-off whatever the
        // order.
        QTest::newRow("LP 40/125 at 40 Hz") << 0 << lp << 40.f << 125.f << 40.0 << 0.7071 << 1e-4;
        // The bilinear design bends the frequency axis by tan(pi * f / rate). Here tan(0.4 pi) /
        // tan(0.32 pi) is about 1.953, its 8th power about 212, and 1 / sqrt(1 + 212) gives
        // 0.0686.
        QTest::newRow("LP 40/125 at 50 Hz") << 0 << lp << 40.f << 125.f << 50.0 << 0.0686 << 1e-4;
        QTest::newRow("HP 2/125 at 0 Hz") << 0 << hp << 2.f << 125.f << 0.0 << 0.0 << 1e-5;
        QTest::newRow("HP 2/125 at 2 Hz") << 0 << hp << 2.f << 125.f << 2.0 << 0.7071 << 1e-4;
        QTest::newRow("HP 2/125 at 4 Hz") << 0 << hp << 2.f << 125.f << 4.0 << 0.9981 << 1e-4;
        QTest::newRow("LP 40/250 at 40 Hz") << 0 << lp << 40.f << 250.f << 40.0 << 0.7071 << 1e-4;
        // At the doubled rate the axis is bent less between 40 and 50 Hz: the ratio of tangents is
        // about 1.322, its 8th power 9.31, and 1 / sqrt(10.31) gives 0.3115. The same cut-off is
        // therefore less steep than at 125 Hz.
        QTest::newRow("LP 40/250 at 50 Hz") << 0 << lp << 40.f << 250.f << 50.0 << 0.3115 << 1e-4;
        QTest::newRow("notch 50/125 at 50 Hz") << 1 << bs << 50.f << 125.f << 50.0 << 0.0 << 1e-3;
        // Half a hertz from the centre is almost the edge of the 1 Hz wide notch, so the gain is
        // only slightly above 0.7071. The values are given to two decimals, hence the tolerance of
        // 0.01.
        QTest::newRow("notch 50/125 at 49.5 Hz") << 1 << bs << 50.f << 125.f << 49.5 << 0.72 << 0.01;
        QTest::newRow("notch 50/125 at 50.5 Hz") << 1 << bs << 50.f << 125.f << 50.5 << 0.72 << 0.01;
        QTest::newRow("notch 50/125 at 49 Hz") << 1 << bs << 50.f << 125.f << 49.0 << 0.90 << 0.01;
        QTest::newRow("notch 50/125 at 51 Hz") << 1 << bs << 50.f << 125.f << 51.0 << 0.90 << 0.01;
        QTest::newRow("notch 50/125 at 0 Hz") << 1 << bs << 50.f << 125.f << 0.0 << 1.0 << 1e-5;
        // The band-pass rows use NotchFilter too, with the same 1 Hz width, so the gain is 1 at
        // the centre where the band-stop has 0.
        QTest::newRow("band-pass 10/125 at 10 Hz") << 1 << bp << 10.f << 125.f << 10.0 << 1.0 << 1e-3;
        QTest::newRow("band-pass 10/125 at 0 Hz") << 1 << bp << 10.f << 125.f << 0.0 << 0.0 << 1e-3;
    }
    void magnitudesOfWorkedExamples()
    {
        QFETCH(int, filter);
        QFETCH(int, type);
        QFETCH(float, frequency);
        QFETCH(float, sampleRate);
        QFETCH(double, probe);
        QFETCH(double, gain);
        QFETCH(double, tolerance);
        const auto filterType = AbstractFilter::FilterTypeEnum(type);
        // The two branches create different classes, and the conditional operator needs one common
        // type, so the first is cast to the base pointer. The FilterPtr then owns whichever was
        // built.
        FilterPtr f(filter == 0 ? static_cast<AbstractFilter *>(new ButterworthFilter(filterType, 4, sampleRate, frequency, frequency))
                                : new NotchFilter(filterType, sampleRate, frequency, 1.0f));
        const double measured = measuredGain(*f, sampleRate, probe);
        QVERIFY2(std::fabs(measured - gain) <= tolerance, qPrintable(QString::number(measured, 'g', 8)));
    }

    // Finds the two frequencies where the gain crosses 1/sqrt(2), one on each side of 50 Hz, and
    // compares their distance with the expected width.
    void notchHalfPowerWidth()
    {
        // The -3 dB points of the 50 Hz notch at 125 Hz lie about 0.97 Hz apart.
        NotchFilter filter(AbstractFilter::BandStop, 125.0f, 50.0f, 1.0f);
        // Bisection between a point inside the notch and one outside it.
        const auto edge = [&](double inside, double outside) {
            // Thirty halvings shrink the 1.5 Hz interval to about 1.4e-9 Hz, so the search adds
            // practically nothing to the error of the width.
            for (int i = 0; i < 30; ++i) {
                const double mid = (inside + outside) / 2;
                // Inside the notch the gain is below the half-power level. The test compares gains
                // and not frequencies, so the same lambda searches upwards to 51.5 and downwards
                // to 48.5. The shorter times, 15 s a measurement, keep the 60 measurements quick.
                if (measuredGain(filter, 125.0, mid, 10, 5) < M_SQRT1_2)
                    inside = mid;
                else
                    outside = mid;
            }
            return (inside + outside) / 2;
        };
        const double width = edge(50.0, 51.5) - edge(50.0, 48.5);
        QVERIFY2(std::fabs(width - 0.97) < 0.01, qPrintable(QString::number(width)));
    }

    // Section counts reveal the order that was really designed, two orders per section. A count of
    // -1 stands for a stage that does not exist.
    void butterworthOrdersAndTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("inputSections");
        QTest::addColumn<int>("outputSections");
        QTest::newRow("order 3 designs order 4") << int(AbstractFilter::LowPass) << 3 << 2 << -1;
        QTest::newRow("order 1 designs order 2") << int(AbstractFilter::HighPass) << 1 << -1 << 1;
        // Orders are capped at 20, which makes ten sections; 25 would first round up to 26.
        QTest::newRow("order 25 designs order 20") << int(AbstractFilter::LowPass) << 25 << 10 << -1;
        QTest::newRow("band-pass: high-pass then low-pass") << int(AbstractFilter::BandPass) << 4 << 2 << 2;
        QTest::newRow("other type has no stage") << int(AbstractFilter::OtherType) << 4 << -1 << -1;
    }
    void butterworthOrdersAndTypes()
    {
        QFETCH(int, type);
        QFETCH(int, order);
        QFETCH(int, inputSections);
        QFETCH(int, outputSections);
        ButterworthFilter filter(AbstractFilter::FilterTypeEnum(type), order, 250.0f, 5.0f, 30.0f);
        // The stage pointer is null where the type has no such stage, so it is tested before its
        // sections are counted.
        QCOMPARE(filter.inputStage() ? filter.inputStage()->sectionCount() : -1, inputSections);
        QCOMPARE(filter.outputStage() ? filter.outputStage()->sectionCount() : -1, outputSections);
        // With neither stage present, the samples have to come out as they went in.
        if (type == AbstractFilter::OtherType) {
            const QVector<float> x = SignalReference::testSignal(100, 250.0f, {10.0f});
            QCOMPARE(filtered(filter, x), x);
        }
    }

    void bandDesignsCombineTheirStages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("probe");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("tolerance");
        const int bp = AbstractFilter::BandPass, bs = AbstractFilter::BandStop;
        QTest::newRow("band-pass keeps the middle") << bp << 20.0 << 1.0 << 0.01;
        QTest::newRow("band-pass stops below") << bp << 1.0 << 0.0 << 0.01;
        // The highest probe, 100 Hz, still lies below half of the 250 Hz rate, as measuredGain
        // needs.
        QTest::newRow("band-pass stops above") << bp << 100.0 << 0.0 << 0.01;
        QTest::newRow("band-stop stops the middle") << bs << 20.0 << 0.0 << 0.01;
        QTest::newRow("band-stop keeps below") << bs << 1.0 << 1.0 << 0.01;
        QTest::newRow("band-stop keeps above") << bs << 100.0 << 1.0 << 0.01;
    }
    void bandDesignsCombineTheirStages()
    {
        QFETCH(int, type);
        QFETCH(double, probe);
        QFETCH(double, gain);
        QFETCH(double, tolerance);
        // Band-pass: high-pass at f1 then low-pass at f2; band-stop: low-pass at f1 beside
        // high-pass at f2.
        const bool pass = type == AbstractFilter::BandPass;
        // The band-stop edges lie far apart so that both branches are weak in the middle: at 20 Hz
        // the 5 Hz low-pass and the 60 Hz high-pass each leave less than 0.0001, and their sum
        // stays far inside the tolerance of 0.01.
        ButterworthFilter filter(AbstractFilter::FilterTypeEnum(type), 8, 250.0f, pass ? 10.0f : 5.0f, pass ? 40.0f : 60.0f);
        const double measured = measuredGain(filter, 250.0, probe);
        QVERIFY2(std::fabs(measured - gain) <= tolerance, qPrintable(QString::number(measured)));
    }

    // A design that cannot be stable (or is not finite) is not built: samples pass through
    // unchanged and the console says why.
    void unusableDesignsPassSamplesThrough_data()
    {
        QTest::addColumn<int>("filter"); // 0 Butterworth, 1 notch, 2 FIR
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("sampleRate");
        QTest::addColumn<float>("frequency");
        QTest::addColumn<int>("order");
        const int lp = AbstractFilter::LowPass, hp = AbstractFilter::HighPass;
        const int bp = AbstractFilter::BandPass, bs = AbstractFilter::BandStop;
        QTest::newRow("low-pass 70 Hz at 125 Hz") << 0 << lp << 125.f << 70.f << 4;
        // Half of 125 Hz is 62.5 Hz. The limit itself already counts as unusable, not just the
        // frequencies above it.
        QTest::newRow("low-pass at half the rate") << 0 << lp << 125.f << 62.5f << 4;
        QTest::newRow("high-pass 70 Hz at 125 Hz") << 0 << hp << 125.f << 70.f << 4;
        QTest::newRow("high-pass at 0 Hz") << 0 << hp << 125.f << 0.f << 2;
        QTest::newRow("low-pass at a negative cut-off") << 0 << lp << 125.f << -5.f << 2;
        QTest::newRow("low-pass at a sample rate of 0") << 0 << lp << 0.f << 40.f << 2;
        QTest::newRow("low-pass at a NaN cut-off") << 0 << lp << 125.f << float(qQNaN()) << 2;
        QTest::newRow("band-pass reaching past half the rate") << 0 << bp << 125.f << 70.f << 2;
        // The order is not passed on for notch rows, so its column is just filled with 0.
        QTest::newRow("notch of the low-pass type") << 1 << lp << 125.f << 50.f << 0;
        QTest::newRow("notch at 0 Hz") << 1 << bs << 125.f << 0.f << 0;
        QTest::newRow("notch at the sample rate") << 1 << bs << 125.f << 125.f << 0;
        QTest::newRow("notch 100 Hz at 125 Hz (its alias is 25 Hz)") << 1 << bs << 125.f << 100.f << 0;
        QTest::newRow("notch at half the rate") << 1 << bs << 125.f << 62.5f << 0;
        QTest::newRow("FIR of another type") << 2 << int(AbstractFilter::OtherType) << 125.f << 10.f << 8;
        QTest::newRow("FIR of a negative order") << 2 << lp << 125.f << 10.f << -3;
    }
    void unusableDesignsPassSamplesThrough()
    {
        QFETCH(int, filter);
        QFETCH(int, type);
        QFETCH(float, sampleRate);
        QFETCH(float, frequency);
        QFETCH(int, order);
        const auto filterType = AbstractFilter::FilterTypeEnum(type);
        FilterPtr f;
        if (filter == 0)
            f.reset(new ButterworthFilter(filterType, order, sampleRate, frequency, frequency));
        else if (filter == 1)
            f.reset(new NotchFilter(filterType, sampleRate, frequency, 1.0f));
        else
            f.reset(new FIRfilter(filterType, FIRfilter::Blackman, order, sampleRate, frequency, frequency));
        // The signal is made for a fixed 125 Hz and not for the row's own rate, which is 0 in one
        // of the rows.
        const QVector<float> x = SignalReference::testSignal(2000, 125.0f, {10.0f, 30.0f});
        QCOMPARE(filtered(*f, x), x);
        QVERIFY2(GlobalConsole::currentText().contains(QStringLiteral("samples pass unfiltered")),
                 qPrintable(GlobalConsole::currentText()));
    }

    void butterworthSettlesAndDecays()
    {
        ButterworthFilter lowPass(AbstractFilter::LowPass, 4, 250.0f, 40.0f, 40.0f);
        ButterworthFilter highPass(AbstractFilter::HighPass, 4, 250.0f, 2.0f, 2.0f);
        // 5000 samples are 20 s at 250 Hz, long enough for the 2 Hz high-pass to lose the constant
        // 100 completely and for the low-pass to reach it.
        const QVector<float> step(5000, 100.0f);
        QVERIFY(std::fabs(filtered(lowPass, step).last() - 100.0f) < 1e-3f);
        QVERIFY(std::fabs(filtered(highPass, step).last()) < 1e-3f);
    }

    // After Reset a filter answers the same input exactly as a newly built one.
    void resetRestoresTheInitialState_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("Butterworth low-pass") << 0;
        QTest::newRow("Butterworth band-stop") << 1;
        QTest::newRow("notch") << 2;
        QTest::newRow("FIR") << 3;
        QTest::newRow("direct-form IIR") << 4;
    }
    void resetRestoresTheInitialState()
    {
        QFETCH(int, kind);
        // One factory builds both filters of a row, so the used and the fresh one have the same
        // design and can differ only in their state.
        const auto make = [kind]() -> FilterPtr {
            switch (kind) {
            case 0:
                return FilterPtr(new ButterworthFilter(AbstractFilter::LowPass, 6, 250.0f, 30.0f, 30.0f));
            case 1:
                return FilterPtr(new ButterworthFilter(AbstractFilter::BandStop, 4, 250.0f, 10.0f, 30.0f));
            case 2:
                return FilterPtr(new NotchFilter(AbstractFilter::BandStop, 250.0f, 50.0f, 1.0f));
            case 3:
                return FilterPtr(new FIRfilter(AbstractFilter::LowPass, FIRfilter::Blackman, 20, 250.0f, 30.0f, 30.0f));
            default: {
                // The constructor takes pointers and leaves the vectors empty, so new ones are
                // filled on each call.
                QVector<float> b{0.2f, 0.3f}, a{1.0f, -0.5f, 0.1f};
                return FilterPtr(new IIRFilter(&b, &a));
            }
            }
        };
        const QVector<float> x = SignalReference::testSignal(500, 250.0f, {10.0f, 45.0f});
        FilterPtr used = make();
        // The result is dropped on purpose: this run only fills the filter's state, so that Reset
        // has something to clear.
        filtered(*used, x);
        used->Reset();
        FilterPtr fresh = make();
        QCOMPARE(filtered(*used, x), filtered(*fresh, x));
    }

    // Each way of calling Process is held against one run over the whole vector. Each block builds
    // its own filter of the same design, so the blocks do not affect each other.
    void processOverloadsAgree()
    {
        const QVector<float> x = SignalReference::testSignal(300, 250.0f, {10.0f});
        ButterworthFilter reference(AbstractFilter::LowPass, 4, 250.0f, 30.0f, 30.0f);
        const QVector<float> expected = filtered(reference, x);

        // Two calls carry the state over.
        {
            ButterworthFilter filter(AbstractFilter::LowPass, 4, 250.0f, 30.0f, 30.0f);
            QVector<float> y = x;
            // 120 and 180 samples make up the full 300. The second call has to continue from the
            // first one's state, or y would show a new transient at sample 120.
            filter.Process(y.data(), 120);
            filter.Process(y.data() + 120, 180);
            QCOMPARE(y, expected);
        }
        // An empty output vector is sized first; n < 0 means the whole input.
        {
            ButterworthFilter filter(AbstractFilter::LowPass, 4, 250.0f, 30.0f, 30.0f);
            QVector<float> in = x, out;
            filter.Process(&in, &out, -1);
            QCOMPARE(out, expected);
            // The form with two vectors must leave its input alone, unlike the in-place forms.
            QCOMPARE(in, x);
        }
        // One channel of an interleaved block of three.
        {
            ButterworthFilter filter(AbstractFilter::LowPass, 4, 250.0f, 30.0f, 30.0f);
            // The other channels are filled with -1, so a write with the wrong stride would show.
            QVector<float> interleaved(3 * x.size(), -1.0f);
            for (int i = 0; i < x.size(); ++i)
                interleaved[3 * i + 1] = x[i];
            // The pointer starts at the second channel, and the count is in samples of that
            // channel, not in floats: 300 samples with a step of 3 touch indices 1, 4 and so on up
            // to 898 of 900.
            filter.Process(interleaved.data() + 1, x.size(), 3);
            for (int i = 0; i < x.size(); ++i) {
                QCOMPARE(interleaved[3 * i + 1], expected[i]);
                QCOMPARE(interleaved[3 * i], -1.0f);
            }
        }
        // Nothing to do for an empty vector or n = 0.
        {
            ButterworthFilter filter(AbstractFilter::LowPass, 4, 250.0f, 30.0f, 30.0f);
            QVector<float> empty;
            filter.Process(&empty, -1);
            QVERIFY(empty.isEmpty());
            QVector<float> y = x;
            // A length of 0 really means no samples; only a negative one stands for the whole
            // vector.
            filter.Process(&y, 0);
            QCOMPARE(y, x);
            QCOMPARE(filtered(filter, x), expected); // the state is still the initial one
        }
    }

    // The numerator is zero at the centre: b[1] / b[0] is -2 cos(2 pi 50 / rate), 1.618034 at 125
    // Hz and -0.618034 at 250 Hz. At 125 Hz both b and a sum to 3.531777, which gives the gain of
    // 1 at 0 Hz.
    void notchCoefficientsOfWorkedExamples_data()
    {
        QTest::addColumn<float>("sampleRate");
        QTest::addColumn<QVector<float>>("b");
        QTest::addColumn<QVector<float>>("a");
        QTest::newRow("125 Hz") << 125.0f << QVector<float>{0.976159f, 1.579459f, 0.976159f}
                                << QVector<float>{1.0f, 1.579201f, 0.952576f};
        QTest::newRow("250 Hz") << 250.0f << QVector<float>{0.988104f, -0.610682f, 0.988104f}
                                << QVector<float>{1.0f, -0.610618f, 0.976144f};
    }
    void notchCoefficientsOfWorkedExamples()
    {
        QFETCH(float, sampleRate);
        QFETCH(QVector<float>, b);
        QFETCH(QVector<float>, a);
        // Calculate gets vectors that already hold three elements.
        QVector<float> gotB(3), gotA(3);
        NotchFilter::Calculate(&gotB, &gotA, AbstractFilter::BandStop, sampleRate, 50.0f, 1.0f);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(std::fabs(gotB[i] - b[i]) < 2e-6, qPrintable(QString::number(gotB[i], 'g', 9)));
            QVERIFY2(std::fabs(gotA[i] - a[i]) < 2e-6, qPrintable(QString::number(gotA[i], 'g', 9)));
        }
        // For a type that is neither band-stop nor band-pass nothing is written, which the sevens
        // make visible. A caller has to give its vectors usable values beforehand.
        QVector<float> untouchedB{7, 7, 7}, untouchedA{7, 7, 7};
        NotchFilter::Calculate(&untouchedB, &untouchedA, AbstractFilter::LowPass, sampleRate, 50.0f, 1.0f);
        QCOMPARE(untouchedB, (QVector<float>{7, 7, 7}));
        QCOMPARE(untouchedA, (QVector<float>{7, 7, 7}));
    }

    // Response and output against the notch's own b/a evaluated by scipy in double precision.
    void notchMatchesItsDesign_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("sampleRate");
        QTest::addColumn<float>("centre");
        QTest::newRow("band-stop 50 Hz at 125 Hz") << int(AbstractFilter::BandStop) << 125.0f << 50.0f;
        QTest::newRow("band-stop 60 Hz at 250 Hz") << int(AbstractFilter::BandStop) << 250.0f << 60.0f;
        QTest::newRow("band-stop 50 Hz at 1000 Hz") << int(AbstractFilter::BandStop) << 1000.0f << 50.0f;
        QTest::newRow("band-pass 10 Hz at 125 Hz") << int(AbstractFilter::BandPass) << 125.0f << 10.0f;
    }
    void notchMatchesItsDesign()
    {
        QFETCH(int, type);
        QFETCH(float, sampleRate);
        QFETCH(float, centre);
        NotchFilter filter(AbstractFilter::FilterTypeEnum(type), sampleRate, centre, 1.0f);
        // The test signal contains the centre frequency itself, so the output shows what the
        // filter does exactly at its notch or peak, and 7 Hz shows what it does away from it.
        const QVector<float> x = SignalReference::testSignal(20000, sampleRate, {centre, 7.0f});
        // A filter only 1 Hz wide rings for long, so the impulse run covers 65536 samples, about
        // 65 s at 1000 Hz.
        const QVector<float> h = filtered(filter, SignalReference::impulse(1 << 16));
        // The same filter processes x inside the ask() call below, so the ringing of the impulse
        // has to be cleared first.
        filter.Reset();
        const auto reply = SignalReference::ask(
            QStringLiteral("filters_reference.py"),
            {QStringLiteral("mode=notch"), QStringLiteral("kind=") + kindName(AbstractFilter::FilterTypeEnum(type)),
             QStringLiteral("fs=%1").arg(double(sampleRate)), QStringLiteral("f0=%1").arg(double(centre)),
             QStringLiteral("bw=1")},
            {{QStringLiteral("h"), h}, {QStringLiteral("x"), x}, {QStringLiteral("y"), filtered(filter, x)}});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QVERIFY2(reply[QStringLiteral("response_error")] < 1e-4, qPrintable(QString::number(reply[QStringLiteral("response_error")])));
        QVERIFY2(reply[QStringLiteral("output_error")] < 1e-4, qPrintable(QString::number(reply[QStringLiteral("output_error")])));
    }

    // Taps against scipy.signal.firwin (blackman or boxcar, scale=False) and the output against
    // lfilter with firwin's taps, for odd and even tap counts.
    void firMatchesFirwin_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("window");
        // The loop counts through the enum, so it covers the band types only while LowPass to
        // BandStop have consecutive values with no other type between them.
        for (int type = AbstractFilter::LowPass; type <= AbstractFilter::BandStop; ++type) {
            for (int window : {int(FIRfilter::Blackman), int(FIRfilter::NoWindow)}) {
                QTest::addRow("%s, %s", qPrintable(kindName(AbstractFilter::FilterTypeEnum(type))),
                              window == FIRfilter::Blackman ? "blackman" : "no window")
                    << type << window;
            }
        }
    }
    void firMatchesFirwin()
    {
        QFETCH(int, type);
        QFETCH(int, window);
        const float sampleRate = 250.0f, f1 = 8.0f, f2 = 30.0f;
        const QVector<float> x = SignalReference::testSignal(3000, sampleRate, {5.0f, 20.0f, 60.0f});
        Arrays arrays{{QStringLiteral("x"), x}};
        // A filter of order n has n + 1 taps, so these orders give 2, 5, 6, 41 and 42 taps, both
        // even and odd counts, short and long.
        const QStringList orders{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5"),
                                 QStringLiteral("40"), QStringLiteral("41")};
        for (const QString &order : orders) {
            FIRfilter filter(AbstractFilter::FilterTypeEnum(type), FIRfilter::WindowTypeEnum(window), order.toInt(),
                             sampleRate, f1, f2);
            QCOMPARE(filter.sincCoefficients().size(), order.toInt() + 1);
            // The taps are sent along with the output, so a failure tells whether the design or
            // the filtering went wrong.
            arrays.append({QStringLiteral("taps") + order, filter.coefficients()});
            arrays.append({QStringLiteral("y") + order, filtered(filter, x)});
        }
        const auto reply = SignalReference::ask(
            QStringLiteral("filters_reference.py"),
            {QStringLiteral("mode=fir"), QStringLiteral("kind=") + kindName(AbstractFilter::FilterTypeEnum(type)),
             QStringLiteral("window=") + (window == FIRfilter::Blackman ? "blackman" : "boxcar"),
             QStringLiteral("orders=") + orders.join(','), QStringLiteral("fs=%1").arg(double(sampleRate)),
             QStringLiteral("f1=%1").arg(double(f1)), QStringLiteral("f2=%1").arg(double(f2))},
            arrays);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        for (const QString &order : orders) {
            const double taps = reply[QStringLiteral("taps_error_") + order];
            const double output = reply[QStringLiteral("output_error_") + order];
            QVERIFY2(taps < 1e-6, qPrintable(QStringLiteral("order %1: taps error %2").arg(order).arg(taps)));
            QVERIFY2(output < 1e-5, qPrintable(QStringLiteral("order %1: output error %2").arg(order).arg(output)));
        }
    }

    void firWorkedExamples()
    {
        // Order 4 low-pass at a quarter of the rate, no window: 0, 1/pi, 0.5, 1/pi, 0.
        FIRfilter lowPass(AbstractFilter::LowPass, FIRfilter::NoWindow, 4, 100.0f, 25.0f, 25.0f);
        const QVector<float> taps = lowPass.coefficients();
        // The middle tap is 2 * 25 / 100 = 0.5. A tap k steps away is sin(pi k / 2) / (pi k),
        // which gives 1/pi for k = 1 and 0 for k = 2.
        const QVector<float> expected{0.0f, float(M_1_PI), 0.5f, float(M_1_PI), 0.0f};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(std::fabs(taps[i] - expected[i]) < 1e-6f, qPrintable(QString::number(taps[i])));

        // An even band-stop has no taps to write and outputs 0.
        FIRfilter bandStop(AbstractFilter::BandStop, FIRfilter::NoWindow, 5, 100.0f, 10.0f, 20.0f);
        // Order 5 makes six taps, an even count without a middle tap. The design then stays all
        // zero, and so does its output.
        QCOMPARE(bandStop.coefficients(), QVector<float>(6, 0.0f));
        QCOMPARE(filtered(bandStop, SignalReference::testSignal(50, 100.0f, {5.0f})), QVector<float>(50, 0.0f));

        // Tap sums of long odd designs: the gain at 0 Hz.
        const auto tapSum = [](AbstractFilter::FilterTypeEnum type) {
            // Order 2000 gives 2001 taps, an odd count with a middle tap, and so many that cutting
            // off the sinc changes the sums by less than 0.001 even without a window.
            FIRfilter filter(type, FIRfilter::NoWindow, 2000, 100.0f, 10.0f, 20.0f);
            double sum = 0;
            for (float v : filter.coefficients())
                sum += v;
            return sum;
        };
        // Low-pass and band-stop let 0 Hz through, so their taps sum to 1; high-pass and band-pass
        // block it and sum to 0.
        QVERIFY(std::fabs(tapSum(AbstractFilter::LowPass) - 1.0) < 1e-3);
        QVERIFY(std::fabs(tapSum(AbstractFilter::BandStop) - 1.0) < 1e-3);
        QVERIFY(std::fabs(tapSum(AbstractFilter::HighPass)) < 1e-3);
        QVERIFY(std::fabs(tapSum(AbstractFilter::BandPass)) < 1e-3);

        // Order 0 with the Blackman window: one tap with the weight 1, not a division by zero.
        FIRfilter single(AbstractFilter::LowPass, FIRfilter::Blackman, 0, 100.0f, 25.0f, 25.0f);
        // The single tap is the middle one, 2 * 25 / 100 = 0.5, and the window must leave it as it
        // is.
        QCOMPARE(single.coefficients(), QVector<float>{0.5f});
    }

    void directFormNormalisesByTheFirstDenominatorCoefficient()
    {
        // y[n] = x[n] + 0.5 y[n-1], given as b = [2], a = [2, -1]: every coefficient of a is
        // divided by a[0], also where a is longer than b.
        QVector<float> b{2.0f}, a{2.0f, -1.0f};
        IIRFilter filter(&b, &a);
        // The constructor empties both vectors, so a caller that needs the coefficients again has
        // to keep its own copy.
        QVERIFY(b.isEmpty() && a.isEmpty());
        // Divided by a[0] = 2 the filter has b = 1 and a = 1, -0.5. The impulse gives 1, and each
        // later output is half the one before: 0.5, 0.25, 0.125.
        QCOMPARE(filtered(filter, SignalReference::impulse(4)), (QVector<float>{1.0f, 0.5f, 0.25f, 0.125f}));

        // A leading denominator coefficient of 0 cannot be divided by, so such a filter passes its
        // input through unchanged.
        QVector<float> zeroB{1.0f}, zeroA{0.0f, 1.0f};
        IIRFilter unusable(&zeroB, &zeroA);
        QCOMPARE(filtered(unusable, SignalReference::impulse(3)), SignalReference::impulse(3));
    }
};

// The filters need no window system, so the generated main() creates a QCoreApplication and runs
// the slots. The .moc file is included because the Q_OBJECT class is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(FiltersTest)
#include "tst_filters.moc"
