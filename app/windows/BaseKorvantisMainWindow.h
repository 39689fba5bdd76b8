#pragma once

#include <QMainWindow>
#include <QPointer>

#include "toolkit/console/GlobalConsoleTotalWidget.h"

class KorvantisModel;
class QCloseEvent;
class QKeyEvent;
class QShowEvent;

// The base of the main window: title and sizes, the program-wide keys (F11 maximise, F12 full
// screen, Escape, Ctrl+` / Ctrl+Ё / Ctrl+Backspace log console, Ctrl+F1 second data window), the
// full-screen mode of the settings, the companion windows that close with it, and the model it
// owns: destroying the window deletes the model.
class BaseKorvantisMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    BaseKorvantisMainWindow(KorvantisModel *model, QWidget *parent = nullptr);
    ~BaseKorvantisMainWindow() override;

    // The one main window; null when none exists.
    static BaseKorvantisMainWindow *instance();

    KorvantisModel *model() const { return m_model; }
    // Null until opened, and again after it was closed.
    GlobalConsoleTotalWidget *consoleWindow() const { return m_console; }
    QWidget *secondWindow() const { return m_secondWindow; }

    // Opens (creating it on first use) or closes the second data window.
    void openSecondWindow(bool open);
    // Applies the "FullScreen" setting: a frameless window on top covering the screen, or the
    // normal geometry saved when it was entered.
    void applyFullScreen();
    void openConsole();

public slots:
    // Key releases the base does not handle.
    virtual void processKey(QKeyEvent *event);
    // Asked before the window closes.
    virtual bool canClose(QCloseEvent *event);

signals:
    void startupShown();
    void closing();
    // Every key the window does not handle itself; a receiver may set `decline`.
    void keyPressed(Qt::Key key, bool ctrl, bool alt, bool &decline);

protected:
    void showEvent(QShowEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setFullScreenSetting(bool on);
    bool fullScreenSetting() const;

    KorvantisModel *m_model;
    QPointer<GlobalConsoleTotalWidget> m_console;
    QPointer<QWidget> m_secondWindow;
    bool m_shown = false;
};
