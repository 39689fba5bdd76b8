#include "desktop/views/SignalQualityWidget.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "desktop/views/ElectrodeColors.h"

#include <QPainter>

SignalQualityWidget::SignalQualityWidget(KorvantisModel *model, QWidget *parent) : QWidget(parent)
{
    qRegisterMetaType<QList<int>>("QList<int>");
    setFixedSize(0, 0);
    CortexCore *core = model ? model->core() : nullptr;
    if (!core)
        return;
    m_connections << connect(core, &CortexCore::deviceStopped, this, [this] {
        setFixedSize(0, 0);
        m_quality.clear();
    }, Qt::QueuedConnection);
    // A renaming of the channels changes the names the dots carry as a start does.
    for (const auto namesChanged : {&CortexCore::deviceStarted, &CortexCore::montageChanged}) {
        m_connections << connect(core, namesChanged, this, [this, core] {
            takeChannelNames(core->getCurrentMontageChannelNames());
        }, Qt::QueuedConnection);
    }
    m_connections << connect(core, &CortexCore::newSignalQuality, this, [this](const QList<int> &quality) {
        if (quality != m_quality)
            m_quality = quality;
        update();
    }, Qt::QueuedConnection);
    // A view opened while a device runs shows its dots without waiting for the next start.
    if (core->isDeviceStarted()) {
        takeChannelNames(core->getCurrentMontageChannelNames());
        m_quality = core->getSignalQuality();
    }
}

void SignalQualityWidget::takeChannelNames(const QStringList &names)
{
    m_names = names;
    const int count = names.size();
    setFixedSize(qMax(count * DotSize + (count - 1) * Spacing, 0), DotSize);
    update();
}

void SignalQualityWidget::paintEvent(QPaintEvent *)
{
    // Nothing is filled: the header behind shows between the dots. (A transparent fill in source
    // mode writes black into an X window's backing store, which has no alpha.)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Roboto Condensed"));
    font.setPixelSize(11);
    painter.setFont(font);
    int x = 0;
    for (int i = 0; i < m_names.size(); ++i) {
        const int quality = i < m_quality.size() ? m_quality.at(i) : -1;
        const QRect square(x, 0, DotSize, DotSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ElectrodeColors::forQuality(quality));
        painter.drawEllipse(square);
        painter.setPen(Qt::black);
        painter.drawText(square, Qt::AlignCenter, m_names.at(i));
        x += DotSize + Spacing;
    }
}
