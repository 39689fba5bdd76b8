/*
 * Builds one row per record label and keeps the rows and the labels model in step in both
 * directions. Edits in a row are written to the model by lambdas that capture the slot index; a
 * change signalled by the model comes back through showLabels, which blocks the widgets' signals
 * so that nothing is written again. Annotations reach the engine from two places, a row's button
 * and the global Ctrl hot key, and both skip empty texts. The order of keyNames fixes the order of
 * the combo boxes, where entry 0 stands for no known key.
 */
#include "desktop/views/RecordLabelsWidget.h"

#include "app/model/KorvantisModel.h"
#include "core/engine/CortexCore.h"
#include "records/RecordLabelsModel.h"
#include "toolkit/platform/GlobalKeyboard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>

// Built once, on the first call. "unknown" has to stay first, because index 0 is the fallback
// selection in the constructor and in showLabels. The digit 3 ends up at index 4 and F1 at index
// 11.
const QStringList &RecordLabelsWidget::keyNames()
{
    static const QStringList names = [] {
        QStringList list{QStringLiteral("unknown")};
        for (int digit = 0; digit <= 9; ++digit)
            list << QString::number(digit);
        for (int f = 1; f <= 12; ++f)
            list << QStringLiteral("F") + QString::number(f);
        // A, C, V, W, X and Z are not offered. A label bound to one of them is shown as "?".
        list << QStringLiteral("B D E F G H I J K L M N O P Q R S T U Y").split(QLatin1Char(' '));
        return list;
    }();
    return names;
}

namespace {

// Finds the key code through Qt's enum names, so "F5" is looked up as "Key_F5". A name Qt does not
// know gives the first entry of the enum, not an error.
int keyValue(const QString &name)
{
    if (name == QLatin1String("unknown"))
        return Qt::Key_unknown;
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    bool found = false;
    const int value = keys.keyToValue(QByteArray("Key_") + name.toLatin1(), &found);
    return found ? value : keys.value(0);
}

const QIcon &labelIcon()
{
    static const QIcon icon(QStringLiteral(":/Images/label.svg"));
    return icon;
}

} // namespace

RecordLabelsWidget::RecordLabelsWidget(KorvantisModel *model, QWidget *parent) : QWidget(parent)
{
    CortexCore *core = model->core();
    RecordLabelsModel *labels = model->recordLabels();

    GlobalKeyboard::Install();
    m_connections << connect(GlobalKeyboard::Instance(), &GlobalKeyboard::keyReleased, [core, labels](Qt::Key key) {
        // Ctrl is tested when the key is released, so it must still be held at that moment for the
        // hot key to count.
        if (!GlobalKeyboard::Instance()->isControlHeld())
            return;
        const QString text = labels->labelForKey(key);
        if (!text.isEmpty())
            core->addAnnotation(text, -1, -1);
    });

    auto *grid = new QGridLayout(this);
    auto *title = new QLabel(QCoreApplication::translate("Generic", "Annotations"));
    title->setStyleSheet(QStringLiteral("font-weight: 400"));
    grid->addWidget(title, 0, 0, 1, 3);
    auto *hint = new QLabel(QCoreApplication::translate("Generic", "Available during record only"));
    hint->setObjectName(QStringLiteral("recordOnlyHint"));
    hint->setStyleSheet(QStringLiteral("color: #999; font-size: 12px"));
    grid->addWidget(hint, 1, 0, 1, 3);
    hint->setVisible(!core->isRecording());
    // The lambda has no context object, so Qt would not cut it when the label is deleted, and the
    // core may live longer than this widget. That is why the connection is collected in
    // m_connections.
    m_connections << connect(core, &CortexCore::isRecordingChanged, [hint](bool recording) {
        hint->setVisible(!recording);
    });

    const QVector<RecordLabel> current = labels->labels();
    for (int i = 0; i < current.size(); ++i) {
        // Grid rows 0 and 1 hold the title and the hint, so slot 0 sits in row 2.
        const int row = i + 2;
        auto *button = new QPushButton(labelIcon(), QString::number(i + 1));
        button->setObjectName(QStringLiteral("labelButton%1").arg(i));
        button->setIconSize(QSize(24, 24));
        button->setContentsMargins(2, 0, 2, 0);
        button->setMinimumSize(32, 24);
        button->setStyleSheet(QStringLiteral("padding: 1px"));
        button->setEnabled(core->isRecording());
        m_connections << connect(core, &CortexCore::isRecordingChanged, [button](bool recording) {
            button->setEnabled(recording);
        });
        m_connections << connect(button, &QPushButton::clicked, [core, labels, i] {
            // The text is read at the click, not captured when the row is built, so an edited
            // label is added with its current wording. A slot beyond the list gives an empty text
            // and adds nothing.
            const QString text = labels->labels().value(i).text;
            if (!text.isEmpty())
                core->addAnnotation(text, -1, -1);
        });
        grid->addWidget(button, row, 0);

        auto *edit = new QLineEdit(current.at(i).text);
        edit->setObjectName(QStringLiteral("labelText%1").arg(i));
        m_connections << connect(edit, &QLineEdit::textChanged, [labels, i](const QString &text) {
            labels->setLabel(i, text);
        });
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Ctrl+")), row, 2);

        auto *keys = new QComboBox();
        keys->setObjectName(QStringLiteral("labelKey%1").arg(i));
        int currentIndex = 0;
        for (const QString &name : keyNames()) {
            const int value = keyValue(name);
            keys->addItem(QIcon(), name == QLatin1String("unknown") ? QStringLiteral("?") : name, value);
            if (value == current.at(i).key)
                currentIndex = keys->count() - 1;
        }
        // Selected before the signal is connected, so filling the box does not write a key to the
        // model. With no match the index stays 0, the "?" entry.
        keys->setCurrentIndex(currentIndex);
        m_connections << connect(keys, QOverload<int>::of(&QComboBox::currentIndexChanged), [labels, keys, i] {
            labels->setKey(i, keys->currentData().toInt());
        });
        grid->addWidget(keys, row, 3);
        m_texts.append(edit);
        m_keys.append(keys);
    }
    grid->setColumnStretch(1, 100);
    grid->setColumnMinimumWidth(1, 60);
    m_connections << connect(labels, &RecordLabelsModel::labelsChanged, this,
                             [this, labels] { showLabels(labels->labels()); });
}

// Labels changed elsewhere: shown without being written back.
void RecordLabelsWidget::showLabels(const QVector<RecordLabel> &labels)
{
    // The number of rows is fixed at construction. The smaller of the two sizes keeps the loop
    // within bounds if the model's list has another length.
    for (int i = 0; i < qMin(labels.size(), m_texts.size()); ++i) {
        // Setting equal text again would move the text cursor to the end, which would disturb the
        // user while typing in this very field.
        if (m_texts.at(i)->text() != labels.at(i).text) {
            const QSignalBlocker blocker(m_texts.at(i));
            m_texts.at(i)->setText(labels.at(i).text);
        }
        // A key that is not in the list gives -1, which becomes entry 0. Only the display falls
        // back to "?": with signals blocked, the key in the model stays as it is.
        const int index = m_keys.at(i)->findData(labels.at(i).key);
        const QSignalBlocker blocker(m_keys.at(i));
        m_keys.at(i)->setCurrentIndex(qMax(index, 0));
    }
}

RecordLabelsWidget::~RecordLabelsWidget()
{
    // Done in the destructor's body, before the base class deletes the child widgets that the
    // lambdas point to.
    m_connections.clear();
}
