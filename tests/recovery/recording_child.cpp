// Records known samples through the engine until it is killed: EDF+, raw BDF+, KVD table,
// spectrum file and log, with one annotation per second, one pause and one filter change. Its
// output tells the test what was fed: "fed <samples> <clock ms>" after every block,
// "annotation <onset ms> <text>" and "filters <onset ms> <text>".
// An annotation waits for the record's writer, so at every whole second everything fed so far is
// in the files.
#include "RecordedSignal.h"

#include "core/engine/CortexCore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

using namespace RecordedSignal;

constexpr qint64 MaxRunMs = 120000;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    qint64 now = StartMs;
    CortexCore engine;
    engine.setClock([&now] { return now; });
    engine.createDevice(Channels, Rate);
    engine.setFilters(0, 0, 0, 0);
    engine.startSpectrumCalculation(1.0f, 0.2f, 10.0f);
    engine.enableRecordRawEDF(true);
    engine.startRecord(QString::fromLocal8Bit(argv[1]), true);
    if (!engine.isRecording())
        return 3;
    std::printf("started\n");
    std::fflush(stdout);

    // Killed long before this; the limit only ends a child whose test is gone.
    QElapsedTimer running;
    running.start();
    for (qint64 fed = 0; running.elapsed() < MaxRunMs;) {
        QVector<QVector<float>> block(Channels, QVector<float>(BlockSamples));
        for (int c = 0; c < Channels; ++c)
            for (int i = 0; i < BlockSamples; ++i)
                block[c][i] = value(c, fed + i);
        now += BlockSamples * 1000 / Rate;
        engine.addDataChannelWise(block);
        fed += BlockSamples;
        if (fed % Rate == 0) {
            const QString text = QStringLiteral("mark %1").arg(fed / Rate);
            const int onset = engine.addAnnotation(text, -1, -1);
            std::printf("annotation %d %s\n", onset, qPrintable(text));
            // A filter change marks both files at the same place; the filters stay off.
            if (fed == FilterChangeAfterSamples) {
                engine.setFilters(0, 0, 0, 0);
                std::printf("filters %d LP:0.0;HP:0.0;BS:0.0;\n", onset);
            }
        }
        if (fed == PauseAfterSamples) {
            engine.pauseRecord();
            now += PauseMs;
            engine.continueRecord(QString());
        }
        std::printf("fed %lld %lld\n", fed, now);
        std::fflush(stdout);
        QThread::msleep(10);
    }
    return 4;
}
