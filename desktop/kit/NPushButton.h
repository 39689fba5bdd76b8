#pragma once

#include <QPushButton>

// A push button that reports hovering, enabling and showing as signals. A disabled button ignores
// enter and leave, so it keeps reporting the hover state it had when it was disabled.
class NPushButton : public QPushButton
{
    Q_OBJECT
public:
    NPushButton(const QIcon &icon, const QString &text, const QString &objectName = QString(),
                QWidget *parent = nullptr);
    explicit NPushButton(const QString &text, QWidget *parent = nullptr);
    explicit NPushButton(QWidget *parent = nullptr);
    ~NPushButton() override;

    bool isHovered() const { return m_hovered; }

public slots:
    void enable();
    void disable();
    void setEnabledState(bool enabled);

signals:
    void mouseHover();
    void mouseLeft();
    void mouseHoverChanged(bool hovered);
    void disabled();
    void enabled();
    void enabledStateChanged(bool enabled);
    void doubleClicked();
    void onHidden();
    void onShown();
    void onVisibleChanged(bool visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setUp();

    bool m_hovered = false;
};
