/*
 * Turns the engine's results into one index view, and the constructor's meditation flag picks
 * everything that differs: title, settings category, colours and the half of each result that is
 * read. Results arrive through a queued connection in takeResult, which moves the gauge, shifts
 * four equally long histories by one sample and hands them to the two charts. The histories belong
 * to the view; the charts are given the full series anew each time.
 */
#include "desktop/views/GaugeViewer.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "desktop/kit/GaugeWidget.h"
#include "desktop/kit/SimpleGraphic.h"
#include "desktop/properties/PropertyListControl.h"
#include "app/settings/KorvantisSettings.h"

#include <QGridLayout>

namespace {

SimpleGraphic *makeChart(const QList<QColor> &colors, SimpleGraphic::DrawingStyle style)
{
    auto *chart = new SimpleGraphic();
    chart->setBackgroundColor(QColor(0xcccccc));
    chart->setDrawingStyle(style);
    // The position of a colour in the list is the series number that setPoints is later called
    // with, so the lists here and the calls in takeResult must keep the same order.
    for (int i = 0; i < colors.size(); ++i)
        chart->setGraphicColor(colors.at(i), i);
    chart->setFixedYRange(0, 100);
    chart->setTextVisible(false, false);
    chart->showTooltips(true);
    return chart;
}

// Drops the oldest entry and appends the newest, so the history keeps its length.
void push(QVector<float> &history, float value)
{
    // Needs a non-empty history; the constructor guarantees that by filling each one to
    // HistoryLength.
    history.removeFirst();
    history.append(value);
}

} // namespace

GaugeViewer::GaugeViewer(KorvantisModel *model, bool meditation, QWidget *parent)
    : DeviceHeaderedWidget(model, parent), m_meditation(meditation)
{
    addTitle(meditation ? tr("Медитация") : tr("Концентрация"));
    PropertyListControl *editor = makeCategoryEditor(
        model->settings(), meditation ? QStringLiteral("4.Meditation") : QStringLiteral("5.Concentration"));
    editor->setMinimumSize(280, 280);
    addSettingsMenu(QVector<QWidget *>{editor});

    m_gauge = new GaugeWidget();
    m_gauge->setBarColor(QColor(meditation ? QStringLiteral("#7c2") : QStringLiteral("#C30")));
    // The view is white: a grey track shows the empty ring at 0 %, a white disc hollows it out.
    m_gauge->setBackgroundColor(QColor(QStringLiteral("#DDD")));
    m_gauge->setRoundColor(Qt::white);
    // The histories start full of zeros, so the charts have 100 points from the first sample on
    // and real values move in from the end.
    m_low = m_top = m_raw = m_smoothed = QVector<float>(HistoryLength, 0.0f);
    m_thresholdChart = makeChart({QColor(0xcc3300), QColor(0x115599), QColor(0x33cc00)}, SimpleGraphic::Drawing_Lines);
    // The first, brighter colour is for the smoothed bars, the second, darker one for the raw
    // bars.
    m_valueChart = makeChart(meditation ? QList<QColor>{QColor(QStringLiteral("#7c2")), QColor(QStringLiteral("#461"))}
                                        : QList<QColor>{QColor(QStringLiteral("#C30")), QColor(QStringLiteral("#510"))},
                             SimpleGraphic::Drawing_Bars);

    auto *content = new QWidget();
    auto *grid = new QGridLayout(content);
    grid->addWidget(m_gauge, 1, 0);
    grid->addWidget(m_thresholdChart, 2, 0);
    grid->addWidget(m_valueChart, 3, 0);
    grid->setRowStretch(1, 100);
    grid->setRowStretch(2, 50);
    grid->setRowStretch(3, 50);
    setContent(content);

    if (CortexCore *core = model->core())
        m_connections << connect(core, &CortexCore::newCortexDataResult, this, &GaugeViewer::takeResult,
                                 Qt::QueuedConnection);
}

GaugeViewer::~GaugeViewer()
{
    m_connections.clear();
}

void GaugeViewer::takeResult(const CortexDataResult &result)
{
    // A result may carry only one of the two indices. Without this test a sample of the other kind
    // would push an old or empty value into the histories.
    const bool fresh = m_meditation ? result.hasMeditation : result.hasConcentration;
    if (!fresh)
        return;
    const RhythmNormSample &sample = m_meditation ? result.meditation : result.concentration;
    m_shownValue = sample.level;
    m_gauge->setValue(sample.level);
    push(m_low, sample.lowThreshold);
    push(m_top, sample.topThreshold);
    push(m_raw, sample.value);
    push(m_smoothed, sample.level);
    // Series 0, 1 and 2 are the low threshold in red, the raw value in blue and the top threshold
    // in green, as ordered in the constructor.
    m_thresholdChart->setPoints(0, m_low, false);
    m_thresholdChart->setPoints(1, m_raw, false);
    m_thresholdChart->setPoints(2, m_top, true);
    m_valueChart->setPoints(0, m_smoothed, false);
    m_valueChart->setPoints(1, m_raw, true);
}
