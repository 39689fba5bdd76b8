#pragma once
#include <QHash>
#include <QPointF>
#include <QStringList>
#include <QVector>
#include <QWidget>

// A schematic head seen from above with one coloured electrode per channel at its 10-20 place (or
// on a ring for the six-channel band), coloured by its value against three thresholds.
class HeadEEGWidget : public QWidget
{
    Q_OBJECT
public:
    enum HeadView { Classic1020 = 0, Band = 1 };
    Q_ENUM(HeadView)
    enum ChannelView { Round = 0, Square = 1 };
    Q_ENUM(ChannelView)

    explicit HeadEEGWidget(QWidget *parent = nullptr);

    void setChannels(const QStringList &channels);
    void setHeadView(HeadView view);
    void setRange(int a, int b, int c);
    void setUnit(const QString &unit);
    void setValues(const QList<int> &values);
    void setValues(const QList<double> &values);
    void setShowValues(bool show);
    void showValues(bool show) { setShowValues(show); }

    HeadView headView() const { return m_headView; }
    QStringList channels() const { return m_channels; }
    QList<double> values() const { return m_values; }
    bool valuesShown() const { return m_showValues; }
    QString unit() const { return m_unit; }
    // The brush colour of a value under the current thresholds.
    QColor colorOf(double value) const;
    // The value text written on an electrode.
    static QString valueText(double value, const QString &unit);
    // Electrode positions in head-scale units (origin at the centre, y downwards).
    static const QHash<QString, QPointF> &classicPositions();
    static const QHash<QString, QPointF> &bandPositions();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HeadView m_headView = Classic1020;
    ChannelView m_channelView = Round;
    QStringList m_channels;
    QString m_unit;
    QList<double> m_values;
    bool m_showNames = true;
    bool m_showValues = false;
    int m_a = 0;
    int m_b = 20;
    int m_c = 90;
};
