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

namespace {

int rowWidth(int dots)
{
    return qMax(dots * SignalQualityWidget::DotSize + (dots - 1) * SignalQualityWidget::Spacing, 0);
}

} // namespace

QSize SignalQualityWidget::sizeHint() const
{
    return m_names.isEmpty() ? QSize(0, 0) : QSize(rowWidth(m_names.size()), DotSize);
}

void SignalQualityWidget::takeChannelNames(const QStringList &names)
{
    m_names = names;
    const int count = names.size();
    if (count <= FullSizeChannels) {
        setFixedSize(rowWidth(count), DotSize);
    } else {
        setMinimumSize(rowWidth(FullSizeChannels), DotSize);
        setMaximumSize(rowWidth(count), DotSize);
        resize(rowWidth(count), DotSize);
    }
    updateGeometry();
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
    // Narrower than the whole row: smaller dots, named while a name still fits.
    const int count = m_names.size();
    const qreal step = count > 0 ? qMin<qreal>(DotSize + Spacing, qreal(width() + Spacing) / count) : 0;
    const qreal dot = step - Spacing;
    for (int i = 0; i < count; ++i) {
        const int quality = i < m_quality.size() ? m_quality.at(i) : -1;
        const QRectF square(i * step, (DotSize - dot) / 2, dot, dot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ElectrodeColors::forQuality(quality));
        painter.drawEllipse(square);
        if (dot >= DotSize - 4) {
            painter.setPen(Qt::black);
            painter.drawText(square, Qt::AlignCenter, m_names.at(i));
        }
    }
}
