#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class NPushButton;
class QFrame;
class QGridLayout;
class QLabel;
class QLayout;
class QLayoutItem;
class QPushButton;
class QWidget;

// Static construction helpers of the desktop window: backgrounds, borders, layout clearing,
// labels, link and SVG buttons, and SVG icons recoloured through the fill attribute of their root
// element.
class UIHelper
{
public:
    UIHelper() = delete;

    // The space between a view's or a pop-up's edge and the texts in it.
    static constexpr int Margin = 8;

    static void ChangeBackground(QWidget *widget, const QColor &color);
    static void ChangeBorders(QFrame *frame, int width, const QColor &color);

    // Takes every item out of the layout, deleting nested layouts and widgets; deletes the layout
    // itself when asked. A null layout is ignored.
    static void ClearLayout(QLayout *layout, bool deleteLayout);
    static void Delete(QLayoutItem *item);
    static void Delete(QWidget *widget);

    // The host's layout (with everything in it) is replaced by a grid holding only the child.
    static void InsertToWidget(QWidget *host, QWidget *child, int margin = 0, Qt::Alignment alignment = Qt::Alignment());
    static void SetGridMargins(QGridLayout *layout, int margin, int verticalSpacing, int horizontalSpacing);

    static QLabel *GenerateLabel(const QString &text, int size, const QColor &color, bool bold = false,
                                 const QString &family = QString());
    static QLabel *GenerateBoldLabel(const QString &text, int size, const QColor &color,
                                     const QString &family = QString());
    static QLabel *GenerateLabelWithName(const QString &text, const QString &objectName, QWidget *parent = nullptr);
    // The style sheet GenerateLabel gives its label.
    static QString LabelStyle(int size, const QColor &color, bool bold, const QString &family);
    static QLabel *GenerateIconWidget(const QIcon &icon, const QSize &size);
    static QLabel *GenerateIconWidget(const QIcon &icon, int width, int height);

    // A button that opens the link with the desktop's handler (through UrlSeam).
    static QPushButton *GenerateLinkButton(const QString &url, const QString &text = QString(),
                                           const QString &toolTip = QString(), const QString &objectName = QString());
    static QPushButton *GenerateSvgButton(const QString &text, const QString &iconPath, const QSize &iconSize,
                                          const QSize &buttonSize, const QString &styleSheet = QString());
    static QPushButton *GenerateSvgButton(const QString &iconPath, const QSize &iconSize, const QSize &buttonSize,
                                          const QString &styleSheet = QString());
    // A button with an icon per state (normal, hovered, disabled), each the file in that colour.
    static NPushButton *GenerateSmartSvgButton(const QString &iconPath, const QSize &buttonSize, const QSize &iconSize,
                                               const QString &normalColor, const QString &hoverColor,
                                               const QString &disabledColor);

    static QPushButton *FixedSizeSvg(const QString &path, const QSize &size = QSize(), const QString &color = QString());
    static QIcon IconFromSvg(const QString &path, const QString &color, const QSize &size = QSize());
    static QPixmap PixmapFromSvg(const QString &path, const QString &color, const QSize &size = QSize());
    static QPixmap SvgToPixmap(const QString &path, const QSize &size);

    // The file's text with the root element's fill attribute replaced by the colour; the text
    // unchanged for an empty colour or a file without that attribute; empty when unreadable.
    static QString RecolouredSvg(const QString &path, const QString &color);
};
