/*
 * Runs dialogs either for real or through one answerer function that the whole process shares.
 * exec() first announces the dialog, then asks the answerer or enters the dialog's own loop. The
 * file dialogs are built and configured here, take the same path through exec(), and have their
 * choice read back afterwards. show() makes no announcement, and finishes the dialog with the
 * answerer's number when there is one.
 */
#include "toolkit/helpers/DialogSeam.h"

#include "toolkit/console/GlobalConsole.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

// A modal window may sit where nobody sees it (a virtual display, another screen): say in the
// console and on standard error what it asks, so a terminal user knows why the program waits.
void announce(QDialog *dialog)
{
    const QString text = DialogSeam::describe(dialog);
    GlobalConsole::writeLine(QStringLiteral("Waiting for an answer: ") + text);
    const QString notice = QCoreApplication::applicationName() + QStringLiteral(" waits for an answer in its window: ")
                           + text + QLatin1Char('\n');
    std::fputs(notice.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

DialogSeam::Answerer &answerer()
{
    // Built on first use, so it is ready however early another static object asks for it. The
    // reference lets setAnswerer() assign to the same object that exec() reads.
    static DialogSeam::Answerer instance;
    return instance;
}

QString runFileDialog(QFileDialog &dialog)
{
    if (DialogSeam::exec(&dialog) != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string when nothing is selected, where indexing an empty list would
    // be an error.
    return dialog.selectedFiles().value(0);
}

} // namespace

int DialogSeam::exec(QDialog *dialog)
{
    announce(dialog);
    // The answerer's number is returned as it is and not stored in the dialog, so callers should
    // judge by this return value and not by dialog->result().
    if (answerer())
        return answerer()(dialog);
    return dialog->exec();
}

void DialogSeam::setAnswerer(Answerer value)
{
    answerer() = std::move(value);
}

bool DialogSeam::hasAnswerer()
{
    return bool(answerer());
}

QString DialogSeam::describe(const QDialog *dialog)
{
    QStringList parts;
    if (!dialog->windowTitle().isEmpty())
        parts << dialog->windowTitle();
    if (const auto *box = qobject_cast<const QMessageBox *>(dialog)) {
        parts << box->text();
        if (!box->informativeText().isEmpty())
            parts << box->informativeText();
        if (box->checkBox())
            parts << (box->checkBox()->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "))
                         + box->checkBox()->text();
        QStringList buttons;
        const auto boxButtons = box->buttons();
        // text() returns a copy, so removing the mnemonic mark leaves the button itself alone:
        // "&Save" is listed as "[Save]".
        for (const QAbstractButton *button : boxButtons)
            buttons << QLatin1Char('[') + button->text().remove(QLatin1Char('&')) + QLatin1Char(']');
        if (buttons.isEmpty())
            buttons << QStringLiteral("[OK]"); // Qt adds it when the box is shown
        parts << buttons.join(QLatin1Char(' '));
    }
    return parts.join(QLatin1Char('\n'));
}

int DialogSeam::clickButton(QDialog *dialog, const QString &text)
{
    // The search goes through all levels of children, so it also reaches buttons that sit inside a
    // button box.
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // The first match wins. `text` is compared exactly, case included, and must itself be
        // given without "&".
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return dialog->result();
        }
    }
    return -1;
}

QString DialogSeam::getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog);
}

QString DialogSeam::getSaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Unlike ExistingFile, this mode accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    return runFileDialog(dialog);
}

QString DialogSeam::getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder)
{
    QFileDialog dialog(parent, caption, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return runFileDialog(dialog);
}

void DialogSeam::show(QDialog *dialog)
{
    if (answerer()) {
        dialog->done(answerer()(dialog));
        return;
    }
    dialog->show();
}
