#include "toolkit/helpers/DialogSeam.h"

#include <QPushButton>
#include <QDialog>
#include <QFileDialog>

namespace {

DialogSeam::Answerer &answerer()
{
    static DialogSeam::Answerer instance;
    return instance;
}

QString runFileDialog(QFileDialog &dialog)
{
    if (DialogSeam::exec(&dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

int DialogSeam::exec(QDialog *dialog)
{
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

int DialogSeam::clickButton(QDialog *dialog, const QString &text)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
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
