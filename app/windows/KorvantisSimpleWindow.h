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

public slots:
    void processKey(QKeyEvent *event) override;

private:
    SynaptiqonViewer *m_viewer;
};
