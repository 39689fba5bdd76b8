#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Every modal dialog of the program is shown through this seam. Normally it runs the dialog's
// own modal loop; a test installs an answerer that decides instead, so that no window ever
// blocks a headless run. Each dialog is also described in the console and on standard error
// ("Waiting for an answer: ..."). GUI thread only.
class DialogSeam
{
public:
    // Receives the fully built dialog and returns what exec() would have returned. It may click
    // a button, tick a box or fill a field of the dialog before it returns.
    using Answerer = std::function<int(QDialog *dialog)>;

    // Shows the dialog modally, or hands it to the answerer when one is installed.
    static int exec(QDialog *dialog);
    // Title, text, check box and buttons of a message box (the title alone for other dialogs),
    // one per line.
    static QString describe(const QDialog *dialog);

    // An empty function brings the real dialogs back.
    static void setAnswerer(Answerer answerer);
    static bool hasAnswerer();

    // For answerers: clicks the dialog's button whose text, without "&", is `text`, and returns
    // the dialog's result; -1 when the dialog has no such button.
    static int clickButton(QDialog *dialog, const QString &text);

    // File dialogs through the seam: the chosen path, or "" when the dialog was cancelled.
    // An answerer picks a file with QFileDialog::selectFile and returns QDialog::Accepted.
    static QString getOpenFileName(QWidget *parent, const QString &caption,
                                   const QString &folder = QString(), const QString &filter = QString());
    static QString getSaveFileName(QWidget *parent, const QString &caption,
                                   const QString &folder = QString(), const QString &filter = QString());
    // A folder dialog showing folders only; an answerer picks with QFileDialog::selectFile.
    static QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder = QString());

    // Shows a non-modal dialog and returns at once. With an answerer installed the dialog is not
    // shown: the answerer prepares it (a colour dialog's setCurrentColor, for example) and the
    // seam then finishes it with done(answer), which emits the dialog's own result signals. An
    // answerer of a non-modal dialog must therefore not click a closing button itself.
    static void show(QDialog *dialog);
};
