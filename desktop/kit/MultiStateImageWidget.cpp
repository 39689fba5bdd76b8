/*
 * Maps state names to image paths and keeps one child widget for the current state. setState()
 * replaces that child, then announces the change.
 */
#include "desktop/kit/MultiStateImageWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

MultiStateImageWidget::MultiStateImageWidget(QWidget *parent)
    : MultiStateImageWidget(16, 16, parent)
{
}

MultiStateImageWidget::MultiStateImageWidget(int width, int height, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(width, height);
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
}

void MultiStateImageWidget::addState(const QString &name, const QString &imagePath)
{
    m_states.insert(name, imagePath);
}

void MultiStateImageWidget::setState(const QString &name)
{
    // Asking for the current state again returns here, so the image is not reloaded and no signal
    // is emitted.
    if (!m_states.contains(name) || name == m_currentState)
        return;
    // The old child must go first, since both would occupy the same grid cell.
    if (m_shown) {
        m_layout->removeWidget(m_shown);
        delete m_shown;
    }
    m_currentState = name;
    const QString path = m_states.value(name);
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        auto *button = new QPushButton(QIcon(path), QString());
        button->setFlat(true);
        button->setContentsMargins(0, 0, 0, 0);
        m_shown = button;
    } else {
        auto *label = new QLabel();
        // Scaling uses the fixed size given to the constructor and keeps the proportions, so a
        // non-square image may leave part of the widget empty.
        label->setPixmap(QPixmap(path).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_shown = label;
    }
    m_layout->addWidget(m_shown, 0, 0);
    emit stateChanged(name);
}
