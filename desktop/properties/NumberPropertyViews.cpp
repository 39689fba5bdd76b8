/*
 * Edits numeric properties with spin boxes, one of them paired with a slider. Each constructor
 * sets up limits, steps and affixes from the description, installs the editor, connects its change
 * signal to setValue and only then shows the current value. A written value comes back through
 * metaValueChanged, which updates the widgets with their signals blocked, so that showing a value
 * never writes one. Where it finds no editor, it still updates the default button.
 */
#include "desktop/properties/NumberPropertyViews.h"

#include "desktop/properties/DoubleSpinBoxWithSuggestions.h"
#include "toolkit/settings/AbstractMetaDescription.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace {

constexpr int MostDecimals = 6;

void setAffixes(QAbstractSpinBox *box, const AbstractMetaDescription *description)
{
    const QString suffix = BasePropertyView::translatedSuffixOrPrefix(description->suffix);
    const QString prefix = BasePropertyView::translatedSuffixOrPrefix(description->prefix);
    // The affix setters belong to the two concrete classes, not to QAbstractSpinBox, hence the
    // casts. A box with suggestions takes the second branch, as it derives from QDoubleSpinBox.
    if (auto *integer = qobject_cast<QSpinBox *>(box)) {
        if (!suffix.isEmpty())
            integer->setSuffix(suffix);
        if (!prefix.isEmpty())
            integer->setPrefix(prefix);
    } else if (auto *number = qobject_cast<QDoubleSpinBox *>(box)) {
        if (!suffix.isEmpty())
            number->setSuffix(suffix);
        if (!prefix.isEmpty())
            number->setPrefix(prefix);
    }
}

// The suggestions of the option text: parts split at ",", trimmed; empty and non-numeric parts
// are skipped.
QList<double> suggestionsOf(const QString &text)
{
    QList<double> suggestions;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (ok)
            suggestions.append(value);
    }
    return suggestions;
}

} // namespace

IntPropertyView::IntPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *box = new QSpinBox();
    // A new QSpinBox accepts 0 to 99 only, so an undeclared limit has to be widened to the whole
    // int range, or larger and negative values would be clamped. The limits must stand before the
    // value is shown.
    box->setMinimum(description->hasMinimum ? int(description->minimum) : std::numeric_limits<int>::min());
    box->setMaximum(description->hasMaximum ? int(description->maximum) : std::numeric_limits<int>::max());
    if (description->hasStep)
        box->setSingleStep(int(description->step));
    setAffixes(box, description);
    insertEditor(box);
    connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int value) { m_description->setValue(value); });
    metaValueChanged(description->getValue());
}

void IntPropertyView::up()
{
    // Acts only when the description declares a step. The box's own valueChanged signal then
    // writes the new value, so nothing is written here.
    if (getEditor() && m_description->hasStep)
        editor<QSpinBox>()->stepUp();
}

void IntPropertyView::down()
{
    if (getEditor() && m_description->hasStep)
        editor<QSpinBox>()->stepDown();
}

void IntPropertyView::metaValueChanged(QVariant value)
{
    if (auto *box = editor<QSpinBox>()) {
        const QSignalBlocker blocker(box);
        box->setValue(value.toInt());
    }
    // Text that is no number converts to 0, so an empty default text counts as a default of 0.
    setDefaultButtonChecked(value.toInt() == m_description->defaultText.toInt());
}

// Tries 0 to 5 decimals and returns the first count whose text has the same value as the
// six-decimal text: 5 gives 0, 0.25 gives 2 and one third gives 6. Comparing with that text
// instead of the raw value hides float noise, so 0.1f gives 1.
int DoublePropertyView::decimalsOf(double value)
{
    for (int decimals = 0; decimals < MostDecimals; ++decimals) {
        if (QString::number(value, 'f', decimals).toDouble() == QString::number(value, 'f', MostDecimals).toDouble())
            return decimals;
    }
    return MostDecimals;
}

DoublePropertyView::DoublePropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *box = new DoubleSpinBoxWithSuggestions();
    // The int range stands in for a missing limit, because the default range of a QDoubleSpinBox
    // ends at 99.99.
    box->setMinimum(description->hasMinimum ? description->minimum : double(std::numeric_limits<int>::min()));
    box->setMaximum(description->hasMaximum ? description->maximum : double(std::numeric_limits<int>::max()));
    if (description->hasStep)
        box->setSingleStep(description->step);
    setAffixes(box, description);

    const QList<double> suggestions = suggestionsOf(description->options.value(QStringLiteral("Suggestions")));
    box->setSuggestions(suggestions);
    // "Precision" is the fewest decimals shown; the minimum, the step and the suggestions may need
    // more, or the spin box would round away values the property allows.
    bool precise = false;
    const int precision = description->options.value(QStringLiteral("Precision")).toInt(&precise, 10);
    // A missing, non-numeric or negative "Precision" falls back to the box's own decimals. With
    // "Precision" 1 and a step of 0.25 the box gets two decimals, yet it shows 0.50 as "0.5" and
    // 0.25 in full.
    int decimals = precise && precision >= 0 ? precision : box->decimals();
    if (description->hasMinimum)
        decimals = std::max(decimals, decimalsOf(description->minimum));
    if (description->hasStep)
        decimals = std::max(decimals, decimalsOf(description->step));
    for (double suggestion : suggestions)
        decimals = std::max(decimals, decimalsOf(suggestion));
    box->setDecimals(decimals);
    if (precise && precision >= 0)
        box->setMinimumShownDecimals(precision);

    insertEditor(box);
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double value) { m_description->setValue(value); });
    metaValueChanged(description->getValue());
}

void DoublePropertyView::up()
{
    // Needs no declared step, unlike the integer view: stepBy follows the suggestions if there are
    // some, and otherwise the box's single step, which is 1 by default.
    if (getEditor())
        editor<DoubleSpinBoxWithSuggestions>()->stepBy(1);
}

void DoublePropertyView::down()
{
    if (getEditor())
        editor<DoubleSpinBoxWithSuggestions>()->stepBy(-1);
}

void DoublePropertyView::metaValueChanged(QVariant value)
{
    if (auto *box = editor<DoubleSpinBoxWithSuggestions>()) {
        // Every keystroke writes the property and its echo comes back here: setting the value the
        // box already holds would rewrite the text being typed ("1" into "1.0", and the "." typed
        // next would be refused).
        const double shown = QString::number(value.toDouble(), 'f', box->decimals()).toDouble();
        // Both sides are compared at the box's decimals: with two of them, 0.333333 becomes 0.33
        // and leaves a box holding 0.33 alone.
        if (shown != box->value()) {
            const QSignalBlocker blocker(box);
            box->setValue(value.toDouble());
        }
    }
    // A float property is compared as a float, so that 0.1f matches its default "0.1".
    const bool isDefault = value.userType() == QMetaType::Float
                               ? value.toFloat() == m_description->defaultText.toFloat()
                               : value.toDouble() == m_description->defaultText.toDouble();
    setDefaultButtonChecked(isDefault);
}

SliderPropertyView::SliderPropertyView(AbstractMetaDescription *description, QWidget *parent)
    : BasePropertyView(description, parent)
{
    auto *container = new QWidget();
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal);
    m_spinBox = new QSpinBox();
    // Limits and step are read without asking the description's has flags, so a property shown
    // this way must carry usable numbers for all three.
    m_slider->setRange(int(description->minimum), int(description->maximum));
    m_slider->setSingleStep(int(description->step));
    m_spinBox->setRange(int(description->minimum), int(description->maximum));
    m_spinBox->setSingleStep(int(description->step));
    m_spinBox->setSuffix(genericText(description->suffix));
    m_spinBox->setPrefix(genericText(description->prefix));
    layout->addWidget(m_slider, 0);
    layout->addWidget(m_spinBox, 100, Qt::AlignLeft);
    // The container is the editor, so one getEditor check in metaValueChanged covers both the
    // slider and the spin box inside it.
    insertEditor(container);
    const auto write = [this](int value) { m_description->setValue(value); };
    connect(m_slider, &QSlider::valueChanged, this, write);
    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, write);
    metaValueChanged(description->getValue());
}

void SliderPropertyView::metaValueChanged(QVariant value)
{
    if (getEditor()) {
        // Both widgets are set from the one value, which keeps them in step. Unblocked, each would
        // write the property again while the other still showed the old value.
        const QSignalBlocker sliderBlocker(m_slider);
        const QSignalBlocker spinBlocker(m_spinBox);
        m_slider->setValue(value.toInt());
        m_spinBox->setValue(value.toInt());
    }
    // Compared as text here, so the default has to be spelled as the value prints, such as "5" for
    // 5.
    setDefaultButtonChecked(value.toString() == m_description->defaultText);
}
