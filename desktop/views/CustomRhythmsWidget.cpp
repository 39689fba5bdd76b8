/*
 * Shows the values of the custom algorithms as a rich-text table above a collapsible text editor
 * of their definitions. Typed text and changes of the setting both pass through applyText, which
 * brings editor and setting into line without looping. Each engine result replaces the label's
 * text with a fresh valueTable, delivered through the event loop. The toggle button and showEditor
 * share the open state, and the spare height goes to the editor or to the values accordingly.
 */
#include "desktop/views/CustomRhythmsWidget.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "core/algorithms/CustomMathAlgorithm.h"
#include "core/engine/CortexCore.h"

#include <QColor>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>

namespace {

const QIcon &chevron(bool up)
{
    // Function statics load the icons at the first call, when the application object exists, and
    // later calls share them.
    static const QIcon upIcon(QStringLiteral(":/Images/chevron-up.svg"));
    static const QIcon downIcon(QStringLiteral(":/Images/chevron-down.svg"));
    return up ? upIcon : downIcon;
}

QString exampleText()
{
    return QCoreApplication::translate("CustomRhythmsWidget", "Пример заполнения") + QStringLiteral(":\r\n")
           + QStringLiteral("{\"name\":\"alphaLeft\", \"type\":\"Rhythm\", \"frequencyLow\":8, \"frequencyHigh\": 14, "
                            "\"color\":\"#C30\", \"channels\":\"O1,O2\",\"mode\":\"Average\"}\r\n"
                            "{\"name\":\"alphaRight\", \"type\":\"Rhythm\", \"frequencyLow\":8, \"frequencyHigh\": 14, "
                            "\"color\":\"#3C0\", \"channels\":\"O1,O2\",\"mode\":\"Average\"}\r\n"
                            "{\"name\":\"alphaAsymetry\", \"type\":\"Math\", \"func\":\"100*(alphaLeft-alphaRight)\", "
                            "\"color\":\"#03C\"}");
}

QString displayName(const QString &name)
{
    // Only these two names have a translation; any other name is shown as it was written.
    if (name == QLatin1String("smr"))
        return QCoreApplication::translate("Generic", "smr");
    if (name == QLatin1String("attention"))
        return QCoreApplication::translate("Generic", "attention");
    return name;
}

} // namespace

CustomRhythmsWidget::CustomRhythmsWidget(KorvantisModel *model, QWidget *parent) : DeviceHeaderedWidget(model, parent)
{
    auto *content = new QWidget();
    m_grid = new QGridLayout(content);
    m_grid->setContentsMargins(8, 0, 8, 8);
    m_label = new QLabel();
    m_label->setTextFormat(Qt::RichText);
    m_grid->addWidget(m_label, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    setContent(content);

    m_editor = new QTextEdit();
    m_editor->setAcceptRichText(false);
    m_editor->setPlaceholderText(exampleText());
    addTitle(tr("Произвольные алгоритмы"));

    KorvantisSettings *settings = model->settings();
    connect(m_editor, &QTextEdit::textChanged, this, [this] { applyText(m_editor->toPlainText()); });
    m_connections << connect(settings, &KorvantisSettings::changedCustomAlgorithms, this,
                             [this](const QString &text) { applyText(text); });
    // The connections above are already live; applyText finds the stored text equal to its
    // argument and so writes nothing back.
    applyText(settings->getCustomAlgorithms());

    m_label->setContentsMargins(0, 0, 0, 0);
    m_editor->setContentsMargins(8, 8, 8, 8);

    m_toggle = new QPushButton(QCoreApplication::translate("Generic", "Custom math"));
    m_toggle->setFlat(true);
    m_toggle->setCheckable(true);
    m_toggle->setToolTip(exampleText());
    // "border: none" too: otherwise the default style draws the checked button as a black panel
    // that hides its text.
    m_toggle->setStyleSheet(QStringLiteral("text-align: left; background: transparent; border: none"));
    connect(m_toggle, &QPushButton::toggled, this, &CustomRhythmsWidget::showEditor);
    m_grid->addWidget(m_toggle, 1, 0);
    m_grid->addWidget(m_editor, 2, 0);
    m_editingWidgets = {m_toggle, m_editor};

    // The engine emits its result while it holds its data lock, and the values are read through a
    // getter that takes it: the table is built after the emission.
    if (CortexCore *core = model->core())
        m_connections << connect(core, &CortexCore::newCortexDataResult, this,
                                 [this] { m_label->setText(valueTable()); }, Qt::QueuedConnection);
    // The placeholder is not part of toPlainText, so the editor starts closed when no definitions
    // are stored.
    showEditor(!m_editor->toPlainText().isEmpty());
}

QString CustomRhythmsWidget::valueTable() const
{
    CortexCore *core = model()->core();
    // One map is fetched for the whole table, so the rows belong to the same moment; an algorithm
    // without a value shows 0.00.
    const QMap<QString, double> values = core->customValues();
    QString html = QStringLiteral("<table cellpadding=5>");
    for (const auto &algorithm : core->getCustomAlgoritms()) {
        if (!algorithm->visibleToControl())
            continue;
        const QString name = algorithm->name();
        // Names and colours come from user text, the API and the maker's service.
        const QColor color(algorithm->color());
        // name() writes a valid colour as #rrggbb, so "#C30" becomes "#cc3300"; text that is no
        // colour adds no rule, and the value keeps the default colour.
        const QString colorStyle = color.isValid() ? QStringLiteral("color: ") + color.name() : QString();
        html += QStringLiteral("<tr><td style=\"padding-left: 0\"><b>") + displayName(name).toHtmlEscaped()
                + QStringLiteral("</b></td><td><span style=\"font-weight: bold; ") + colorStyle + QStringLiteral("\">")
                + QString::number(values.value(name, 0.0), 'f', 2) + QStringLiteral("</span></td>");
        // The reason is asked of formulas alone; for other kinds the cast gives null, the text
        // stays empty and the row has no third cell.
        const auto *formula = qobject_cast<const CustomMathAlgorithm *>(algorithm.get());
        const QString stopped = formula ? formula->switchedOff().translatedText() : QString();
        if (!stopped.isEmpty())
            html += QStringLiteral("<td style=\"color: #c33\">") + tr("Switched off: %1").arg(stopped).toHtmlEscaped()
                    + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

void CustomRhythmsWidget::setItemsVisible(bool visible)
{
    for (QWidget *widget : qAsConst(m_editingWidgets))
        widget->setVisible(visible);
}

void CustomRhythmsWidget::applyText(const QString &text)
{
    if (m_editor->toPlainText() != text) {
        // Without the blocker the new text would raise textChanged and enter this method again.
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(text);
    }
    KorvantisSettings *settings = model()->settings();
    // The editor gives line breaks back as "\n": stored "a\r\nb" reads "a\nb". Comparing with both
    // forms keeps a mere load from rewriting the setting, and ends the round trip when the
    // setting's own change signal comes back here.
    if (settings->getCustomAlgorithms() != text && settings->getCustomAlgorithms() != m_editor->toPlainText())
        settings->setCustomAlgorithms(m_editor->toPlainText());
    m_editor->setStyleSheet(QStringLiteral("border: 1px solid #999; padding: 10px; ")
                            + (text.isEmpty() ? QStringLiteral("color: #999") : QString()));
}

void CustomRhythmsWidget::showEditor(bool shown)
{
    {
        // setChecked would emit toggled, which is connected to this method.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(shown);
    }
    m_toggle->setIcon(chevron(shown));
    m_editor->setVisible(shown);
    m_grid->setRowStretch(0, shown ? 0 : 100);
    m_grid->setRowStretch(2, shown ? 100 : 0);
}
