// The signal view's sweep: one frame of new samples drawn into the persistent trace image and the
// trace layer updated, as 25 frames per second of a running device would ask; and one paint of the
// spectrum view with new spectra. Counts the heap allocations of a frame (a global operator new that
// counts).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "desktop/views/SignalGraphic.h"
#include "desktop/views/SpectrumViewerWidget.h"

namespace {

std::atomic<long> allocations{0};

} // namespace

void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// channels, rate, antialiasing
void SignalGraphicFrame(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const float rate = float(state.range(1));
    const bool antialiasing = state.range(2) != 0;
    // 10 s at 30 mm/s on a 100 dpi screen; the graphic reads the screen's dpi itself.
    SignalGraphic graphic;
    graphic.resize(1181, 900);
    graphic.show();
    QCoreApplication::processEvents();
    QStringList names;
    for (int c = 0; c < channels; ++c)
        names << QStringLiteral("C%1").arg(c);
    graphic.setSampleRate(rate);
    graphic.setTimeScale(30);
    graphic.setAmplitudeScale(10);
    graphic.setChannels(names);
    graphic.setAntialiasing(antialiasing);
    // One frame of a 25 fps display.
    const int perFrame = int(rate / 25);
    ChannelDataVector block(channels, QVector<float>(perFrame));
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < perFrame; ++s)
            block[c][s] = 40.0f * float((s * 7 + c * 13) % 23 - 11) / 11.0f;
    // Warm up once around the width so buffers have their size.
    for (int i = 0; i < 300; ++i) {
        graphic.addData(block);
        QCoreApplication::processEvents();
    }
    long allocated = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        graphic.addData(block);
        // The paint the update asks for: the sweep into the trace image and the layers onto the
        // window, in the region that changed.
        QCoreApplication::processEvents();
        allocated += allocations.load() - before;
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(allocated) / double(state.iterations()));
    state.counters["samples_per_frame"] = double(channels * perFrame);
}

BENCHMARK(SignalGraphicFrame)
    ->ArgNames({"channels", "rate", "antialiasing"})
    ->Args({16, 250, 0})
    ->Args({16, 250, 1})
    ->Args({64, 1000, 0})
    ->Args({64, 1000, 1})
    ->Unit(benchmark::kMicrosecond);

// The application model the spectrum view reads its settings from, with its data folder in a
// scratch home (the model starts no services).
KorvantisModel *benchModel()
{
    static AppConfig config;
    static KorvantisModel *model = [] {
        config.prepareDataFolder();
        AppConfig::loadFonts();
        return new KorvantisModel(config.dataPath(), config.port());
    }();
    return model;
}

// channels, automatic full scale, relayout: one paint of the spectrum view (1280 x 900) after new
// spectra of 0.25 Hz bins up to 60 Hz (240 bars per row). The layout stays as computed by the
// first paint unless relayout marks it dirty before every paint (for comparison).
void SpectrumViewerPaint(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const bool relayout = state.range(2) != 0;
    KorvantisModel *model = benchModel();
    KorvantisSettings *settings = model->settings();
    settings->setSpectrumVisualRange(60);
    settings->setSpectrumVisualAutoAmplitude(state.range(1) != 0);
    settings->setSpectrumVisualAmplitude(50);
    SpectrumViewerWidget view(model);
    QStringList names;
    for (int c = 0; c < channels; ++c)
        names << QStringLiteral("C%1").arg(c);
    view.setChannels(names);
    view.setSampleRate(250);
    view.setFrequencyStep(0.25f);
    view.resize(1280, 900);
    view.show();
    QCoreApplication::processEvents();
    const int bins = 4 * 125;
    QVector<QVector<float>> spectra(channels, QVector<float>(bins));
    for (int c = 0; c < channels; ++c)
        for (int b = 0; b < bins; ++b)
            spectra[c][b] = float((b * 7 + c * 13) % 41);
    view.setSpectra(spectra);
    view.repaint();
    long allocated = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        if (relayout)
            view.setFrequencyStep(0.25f);
        view.setSpectra(spectra);
        view.repaint();
        allocated += allocations.load() - before;
    }
    state.counters["allocations_per_paint"] =
        benchmark::Counter(double(allocated) / double(state.iterations()));
    state.counters["bars_per_row"] = double(view.binCount());
}

BENCHMARK(SpectrumViewerPaint)
    ->ArgNames({"channels", "automatic", "relayout"})
    ->Args({16, 0, 0})
    ->Args({16, 1, 0})
    ->Args({16, 1, 1})
    ->Args({64, 1, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    // The spectrum view's model keeps its settings in the home folder: a scratch one.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
