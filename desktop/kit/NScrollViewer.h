/*
 * Offers a scrollable stack of widgets by forwarding item calls to an inner panel, which stays
 * reachable together with the scroll area for settings not offered here. The pointers handed out
 * belong to the viewer's widget tree.
 */
#pragma once

#include <QColor>
#include <QWidget>

class NStackPanel;
class QGridLayout;
class QLabel;
class QScrollArea;

// A scroll area around a stack panel, with an optional placeholder shown over it while the panel
// holds nothing.
class NScrollViewer : public QWidget
{
    Q_OBJECT
public:
    explicit NScrollViewer(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    ~NScrollViewer() override;

    QScrollArea *getScrollArea() const { return m_scrollArea; }
    // Items added or cleared directly on the panel skip checkPlaceholder, so the placeholder keeps
    // its former visibility until the next add, clear or placeholder call on the viewer.
    NStackPanel *getStackPanel() const { return m_stackPanel; }

    void add(QWidget *widget);
    void addWidget(QWidget *widget);
    void clear();
    // Once something was added, the panel's filler counts too: two widgets give 3.
    int count() const;
    // Items follow the order of adding, with the filler at the last index; null outside the items.
    QWidget *itemAt(int index) const;
    void setItemAlignment(QWidget *widget, Qt::Alignment alignment);
    void setItemAlignmentByIndex(int index, Qt::Alignment alignment);
    void setItemPadding(int padding);
    void setItemPadding(int left, int top, int right, int bottom);
    void setItemVisible(int index, bool visible);

    // Replaces (and deletes) the placeholder; null removes it.
    void setPlaceholderWidget(QWidget *placeholder, Qt::Alignment alignment = Qt::AlignCenter);
    QLabel *setPlaceholderText(const QString &text, Qt::Alignment placement = Qt::AlignCenter,
                               Qt::Alignment textAlignment = Qt::AlignCenter, const QString &objectName = QString(),
                               int margin = 0);
    QWidget *placeholder() const { return m_placeholder; }

    void setBackground(const QColor &color);
    void setTransparentBackground();
    void setBackgroundAndBorder(const QColor &background, unsigned char borderWidth, const QColor &borderColor);

private slots:
    void checkPlaceholder();

private:
    QScrollArea *m_scrollArea = nullptr;
    NStackPanel *m_stackPanel = nullptr;
    QWidget *m_placeholder = nullptr;
    QGridLayout *m_layout = nullptr;
};
