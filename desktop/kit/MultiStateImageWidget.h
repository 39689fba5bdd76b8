#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QGridLayout;

// Shows one of several named images: an SVG file as a flat icon button, any other image scaled
// into the widget.
class MultiStateImageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MultiStateImageWidget(QWidget *parent = nullptr);
    MultiStateImageWidget(int width, int height, QWidget *parent = nullptr);

    void addState(const QString &name, const QString &imagePath);
    // Nothing happens for an unknown state or the current one.
    void setState(const QString &name);
    QString getCurrentState() const { return m_currentState; }

signals:
    void stateChanged(QString state);

private:
    QMap<QString, QString> m_states;
    QWidget *m_shown = nullptr;
    QString m_currentState;
    QGridLayout *m_layout = nullptr;
};
