#pragma once
#include "desktop/views/DeviceHeaderedWidget.h"
#include <QMap>
#include <QVector>

// The "Rhythms" view: for every visible channel five bars with the delta, theta, alpha, beta and
// gamma shares in percent.
class RhythmsViewer : public DeviceHeaderedWidget
{
    Q_OBJECT
public:
    static constexpr int MaximumWidth = 500;

    explicit RhythmsViewer(KorvantisModel *model, QWidget *parent = nullptr);

    void setRhythms(const QVector<QMap<QString, float>> &rhythms);
    QVector<QMap<QString, float>> rhythms() const { return m_rhythms; }
    // Column order of the bars: the rhythm keys of the maps.
    static const QStringList &rhythmKeys();

protected:
    void paintEvent(QPaintEvent *event) override;
    void channelsSetEvent() override;
    void channelsFilteredEvent() override;

private:
    QVector<QMap<QString, float>> m_rhythms;
};
