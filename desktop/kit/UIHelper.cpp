/*
 * Builds small widgets and icons for the window and takes widget trees apart again. Teardown is
 * recursive: ClearLayout hands each item to Delete, which calls ClearLayout again for a nested
 * layout. Recoloured icons pass through one chain, from the edited SVG text to a rendered pixmap,
 * then an icon, then a button. There is no shared state, and widgets created without a parent
 * belong to the caller until a layout or parent adopts them.
 */
#include "desktop/kit/UIHelper.h"

#include "desktop/kit/NPushButton.h"
#include "toolkit/helpers/UrlSeam.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QUrl>

// The palette colour alone may not show, because a child widget does not paint its own background
// by default; autoFillBackground makes Qt fill it with the Window brush.
void UIHelper::ChangeBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, color);
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
}

// A plain box frame is drawn in the WindowText colour, which is why the border colour goes through
// that role. A QLabel is also a QFrame and draws its text in the same role, so its plain text
// changes colour too.
void UIHelper::ChangeBorders(QFrame *frame, int width, const QColor &color)
{
    QPalette palette = frame->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, color);
    frame->setPalette(palette);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(width);
}

void UIHelper::ClearLayout(QLayout *layout, bool deleteLayout)
{
    if (!layout)
        return;
    // Taking index 0 shifts the remaining items down, so the loop ends when takeAt returns null on
    // an empty layout.
    while (QLayoutItem *item = layout->takeAt(0))
        Delete(item);
    if (deleteLayout)
        delete layout;
}

// The item must already be out of its layout, as takeAt leaves it; otherwise the layout would
// still refer to freed memory.
void UIHelper::Delete(QLayoutItem *item)
{
    if (!item)
        return;
    if (QLayout *inner = item->layout()) {
        // A nested layout is its own item: clearing with deletion frees it once.
        ClearLayout(inner, true);
        return;
    }
    // A widget item does not own its widget, so both are deleted. For a spacer widget() is null
    // and the first delete does nothing.
    delete item->widget();
    delete item;
}

void UIHelper::Delete(QWidget *widget)
{
    if (!widget)
        return;
    // A widget without a layout is fine here, since ClearLayout returns on null.
    ClearLayout(widget->layout(), true);
    delete widget;
}

void UIHelper::InsertToWidget(QWidget *host, QWidget *child, int margin, Qt::Alignment alignment)
{
    // A widget can hold one layout at a time, so the old one must be gone before the grid is
    // installed. The child must not sit in that old layout, or it would be deleted here and then
    // added.
    ClearLayout(host->layout(), true);
    auto *grid = new QGridLayout(host);
    SetGridMargins(grid, margin, 0, 0);
    grid->addWidget(child, 0, 0, alignment);
}

void UIHelper::SetGridMargins(QGridLayout *layout, int margin, int verticalSpacing, int horizontalSpacing)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setVerticalSpacing(verticalSpacing);
    layout->setHorizontalSpacing(horizontalSpacing);
}

// A size of 0 or less leaves the font size out, and an empty family leaves the family out. Size
// 12, red and bold without a family gives "QLabel { font-size: 12px; color: #ff0000; font-weight:
// bold; }". The colour is written without its alpha.
QString UIHelper::LabelStyle(int size, const QColor &color, bool bold, const QString &family)
{
    QString style = QStringLiteral("QLabel { ");
    if (size > 0)
        style += QStringLiteral("font-size: %1px; ").arg(size);
    style += QStringLiteral("color: %1; ").arg(color.name());
    if (bold)
        style += QStringLiteral("font-weight: bold; ");
    if (!family.isEmpty())
        style += QStringLiteral("font-family: %1; ").arg(family);
    return style + QLatin1Char('}');
}

QLabel *UIHelper::GenerateLabel(const QString &text, int size, const QColor &color, bool bold, const QString &family)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(LabelStyle(size, color, bold, family));
    return label;
}

QLabel *UIHelper::GenerateBoldLabel(const QString &text, int size, const QColor &color, const QString &family)
{
    return GenerateLabel(text, size, color, true, family);
}

QLabel *UIHelper::GenerateLabelWithName(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QLabel *UIHelper::GenerateIconWidget(const QIcon &icon, const QSize &size)
{
    auto *label = new QLabel();
    label->setFixedSize(size);
    label->setPixmap(icon.pixmap(size, QIcon::Normal, QIcon::Off));
    return label;
}

QLabel *UIHelper::GenerateIconWidget(const QIcon &icon, int width, int height)
{
    return GenerateIconWidget(icon, QSize(width, height));
}

QPushButton *UIHelper::GenerateLinkButton(const QString &url, const QString &text, const QString &toolTip,
                                          const QString &objectName)
{
    // The address stands in for a missing text and, separately, for a missing tool tip.
    auto *button = new QPushButton(text.isEmpty() ? url : text);
    button->setToolTip(toolTip.isEmpty() ? url : toolTip);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    // The lambda keeps its own copy of the address, and the button as context ends the connection
    // with the button.
    QObject::connect(button, &QPushButton::clicked, button, [url]() { UrlSeam::openUrl(QUrl(url)); });
    return button;
}

QPushButton *UIHelper::GenerateSvgButton(const QString &text, const QString &iconPath, const QSize &iconSize,
                                         const QSize &buttonSize, const QString &styleSheet)
{
    QPushButton *button = GenerateSvgButton(iconPath, iconSize, buttonSize, styleSheet);
    button->setText(text);
    button->setFlat(true);
    return button;
}

QPushButton *UIHelper::GenerateSvgButton(const QString &iconPath, const QSize &iconSize, const QSize &buttonSize,
                                         const QString &styleSheet)
{
    auto *button = new QPushButton();
    button->setIcon(QIcon(iconPath));
    button->setIconSize(iconSize);
    button->setFixedSize(buttonSize);
    if (!styleSheet.isEmpty())
        button->setStyleSheet(styleSheet);
    return button;
}

NPushButton *UIHelper::GenerateSmartSvgButton(const QString &iconPath, const QSize &buttonSize, const QSize &iconSize,
                                              const QString &normalColor, const QString &hoverColor,
                                              const QString &disabledColor)
{
    auto *button = new NPushButton();
    button->setFixedSize(buttonSize);
    button->setContentsMargins(0, 0, 0, 0);
    button->setIconSize(iconSize);
    // All three icons are rendered once here; the lambda keeps copies, so a state change just
    // swaps icons without reading the file again.
    const QIcon normal = IconFromSvg(iconPath, normalColor, iconSize);
    const QIcon hovered = IconFromSvg(iconPath, hoverColor, iconSize);
    const QIcon disabled = IconFromSvg(iconPath, disabledColor, iconSize);
    const auto choose = [button, normal, hovered, disabled]() {
        // Disabled is tested first, so a disabled button under the pointer still shows the
        // disabled icon.
        if (!button->isEnabled())
            button->setIcon(disabled);
        else
            button->setIcon(button->isHovered() ? hovered : normal);
    };
    QObject::connect(button, &NPushButton::mouseHoverChanged, button, choose);
    QObject::connect(button, &NPushButton::enabledStateChanged, button, choose);
    // Neither signal has fired yet, so the first icon is set by hand.
    choose();
    return button;
}

QString UIHelper::RecolouredSvg(const QString &path, const QString &color)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    const QString attribute = QStringLiteral("svg fill=");
    const int position = text.indexOf(attribute);
    // A match at position 0 has no opening bracket before it, so it is not taken as an element.
    if (color.isEmpty() || position <= 0)
        return text;
    // Skips the attribute text and the opening quote. Found at position 1, its 9 characters and
    // the quote put the value at 11; for "#000" the closing quote is at 15, so 4 characters are
    // replaced.
    const int valueStart = position + attribute.size() + 1;
    const int valueEnd = text.indexOf(QLatin1Char('"'), valueStart);
    if (valueEnd < 0)
        return text;
    return text.replace(valueStart, valueEnd - valueStart, color);
}

QPushButton *UIHelper::FixedSizeSvg(const QString &path, const QSize &size, const QString &color)
{
    auto *button = new QPushButton();
    button->setFlat(true);
    button->setContentsMargins(0, 0, 0, 0);
    if (color.isEmpty())
        button->setIcon(QIcon(path));
    else
        button->setIcon(IconFromSvg(path, color, size));
    // The default QSize is invalid (-1 by -1), so without a given size the button keeps its
    // natural size.
    if (size.width() > 0 && size.height() > 0) {
        button->setFixedSize(size);
        button->setIconSize(size);
    }
    return button;
}

QIcon UIHelper::IconFromSvg(const QString &path, const QString &color, const QSize &size)
{
    QIcon icon;
    icon.addPixmap(PixmapFromSvg(path, color, size), QIcon::Normal, QIcon::Off);
    return icon;
}

QPixmap UIHelper::PixmapFromSvg(const QString &path, const QString &color, const QSize &size)
{
    QSvgRenderer renderer(RecolouredSvg(path, color).toUtf8());
    // Without a usable size the SVG's own default size applies. An unreadable file yields empty
    // text and an empty default size, and the 1 by 1 fallback then gives the painter a real pixmap
    // instead of a null one.
    const QSize pixmapSize = size.width() > 0 && size.height() > 0 ? size : renderer.defaultSize();
    QPixmap pixmap(pixmapSize.isEmpty() ? QSize(1, 1) : pixmapSize);
    // A new pixmap has undefined contents, so it is cleared before the SVG is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(pixmap.rect()));
    return pixmap;
}

// Goes through QIcon directly, so the file keeps its own colours, unlike PixmapFromSvg.
QPixmap UIHelper::SvgToPixmap(const QString &path, const QSize &size)
{
    return QIcon(path).pixmap(size, QIcon::Normal, QIcon::Off);
}
