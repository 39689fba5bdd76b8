#pragma once

#include "app/windows/BaseKorvantisMainWindow.h"

class SynaptiqonViewer;

// The main window: the web interface served by the program's own HTTP server on the loopback
// address, in an embedded browser. F5 reloads the page; Ctrl+F8 switches between the program's
// port and a development server on port 8080.
class KorvantisSimpleWindow : public BaseKorvantisMainWindow
{
    Q_OBJECT
public:
    // Shows itself.
    KorvantisSimpleWindow(KorvantisModel *model, QWidget *parent = nullptr);

    SynaptiqonViewer *viewer() const { return m_viewer; }
    // "http://127.0.0.1:<port>/"
    QString ownAddress() const;
    // Ends the web page before the program's end, while the model and its servers still run:
    // deletes it, then lets events run until the web engine has closed the page's WebSocket
    // connections to the program's server (at most `limitMs`).
    void closePage(int limitMs = 5000);

public slots:
    void processKey(QKeyEvent *event) override;

private:
    SynaptiqonViewer *m_viewer;
};
