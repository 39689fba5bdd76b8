#pragma once
#include "core/common/ResultRecords.h"
#include <QImage>
#include <QPair>
#include <QPen>
#include <QPoint>
#include <QStringList>
#include <QVector>
#include <QWidget>

class ImageLayer;
class QPainter;

// The sweeping multichannel trace of the signal view, at true millimetre scales: new samples are
// drawn at a cursor that runs left to right, the strip ahead of it erased. Grid, second lines and
// labels are drawn once into images under and over the persistent trace image; a paint draws only
// the samples received since the last one. A press-and-drag measures time and amplitude.
class SignalGraphic : public QWidget
{
    Q_OBJECT
public:
    explicit SignalGraphic(QWidget *parent = nullptr);
    ~SignalGraphic() override;

    void setSampleRate(float rate);
    void setTimeScale(float millimetresPerSecond);
    void setAmplitudeScale(float microvoltsPerMillimetre);
    void setChannels(const QStringList &names);
    void setVisibleChannels(const QStringList &names);
    void addData(const ChannelDataVector &block);
    void setPaused(bool paused);
    void setAntialiasing(bool on);
    void setStepMode(bool on);
    void drawAnnotation(const QString &text);

    float pixelsPerCentimetre() const { return m_pixelsPerCentimetre; }
    float pixelsPerSample() const { return m_pixelsPerSample; }
    float pixelsPerMicrovolt() const { return m_pixelsPerMicrovolt; }
    int samplesPerWidth() const { return m_samplesPerWidth; }
    float cursor() const { return m_cursor; }
    float rowHeight() const { return m_rowHeight; }
    QVector<float> baselines() const { return m_baselines; }
    bool isPaused() const { return m_paused; }
    bool antialiasing() const { return m_antialiasing; }
    bool stepMode() const { return m_stepMode; }
    // Samples per channel waiting for the next paint.
    QVector<int> pendingCounts() const;
    const QImage &traceImage() const { return m_trace; }
    // The trace on screen: the picture a pause froze, or the live one.
    const QImage &shownTraceImage() const { return m_paused ? m_snapshot : m_trace; }
    QString measurementText() const { return m_measurementText; }
    // The pen colour of each channel, in channel order.
    static QColor channelColor(int channel);

    // The second labels of a background: x of each second line that gets a label, and the text.
    static QVector<QPair<float, QString>> secondLabels(int width, float pixelsPerSecond, int labelWidth);

    // The sweep and the measurement, as a paint runs them (public for the benchmarks).
    void drawPending();

signals:
    void onWheelEvent(int delta, bool ctrl, bool alt);
    void onResized();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void recomputePixelsPerSample();
    void resetImages();
    void rebuildBackground();
    void drawMeasurement();
    void updateSweptStrip();
    bool isRowVisible(int channel) const;

    float m_timeScale = 1.0f;
    float m_pixelsPerMicrovolt = 1.0f;
    float m_sampleRate = 1.0f;
    float m_pixelsPerCentimetre = 1.0f;
    float m_pixelsPerSample = 1.0f;
    float m_rowHeight = 0.0f;
    float m_halfRowHeight = 0.0f;
    int m_samplesPerWidth = 1;
    float m_cursor = 0.0f;
    bool m_paused = false;
    bool m_resized = false;
    QVector<float> m_baselines;
    QVector<float> m_lastValues;
    QVector<QPen> m_channelPens;
    QStringList m_channels;
    QStringList m_visibleChannels;
    QImage m_background;
    QImage m_texts;
    QImage m_trace;
    QImage m_measurement;
    QImage m_snapshot;
    ImageLayer *m_backgroundLayer = nullptr;
    ImageLayer *m_traceLayer = nullptr;
    ImageLayer *m_textLayer = nullptr;
    ImageLayer *m_measurementLayer = nullptr;
    ImageLayer *m_snapshotLayer = nullptr;
    QPoint m_pressPoint;
    QPoint m_mousePoint;
    bool m_pressed = false;
    bool m_stepMode = false;
    bool m_antialiasing = false;
    QString m_measurementText;
    QVector<QVector<float>> m_pending;
    // Channels whose pending samples outgrew the width since the last paint (older ones dropped).
    QVector<bool> m_pendingOverflow;
    // Annotations that came while samples waited for a paint: each is drawn where the sample that
    // followed it lands, not where the sweep stood when it came (a hidden page does not sweep).
    struct PendingMark {
        QString text;
        int sample = 0; // samples of the first channel that were pending when it came
    };
    QVector<PendingMark> m_pendingMarks;
    void drawMark(QPainter &painter, float x, const QString &text) const;
};
