#pragma once
#include "toolkit/helpers/ConnectionHelper.h"
#include <QList>
#include <QStringList>
#include <QWidget>

class KorvantisModel;

// The quality dots in every data view's header: one dot per montage channel, named, coloured by
// the engine's latest signal quality of that channel.
class SignalQualityWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DotSize = 22;
    static constexpr int Spacing = 1;
    // Up to this many channels the dots keep their size; more may be drawn smaller, down to this
    // many dots' width, so that a recording of many channels does not widen the window past the
    // screen.
    static constexpr int FullSizeChannels = 16;

    explicit SignalQualityWidget(KorvantisModel *model, QWidget *parent = nullptr);

    QStringList channelNames() const { return m_names; }
    QList<int> quality() const { return m_quality; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeChannelNames(const QStringList &names);

    ConnectionHelper m_connections;
    QStringList m_names;
    QList<int> m_quality;
};
