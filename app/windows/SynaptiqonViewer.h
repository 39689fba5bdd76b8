#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QWebEngineDownloadItem;
class QWebEnginePage;
class QWebEngineView;

// The embedded browser of the main window. Until the first page has loaded it shows the splash
// image on the image's background colour; from then on the page. Downloads are saved where the
// user chooses and then opened.
class SynaptiqonViewer : public QWidget
{
    Q_OBJECT
public:
    SynaptiqonViewer(const QString &address, QWidget *parent = nullptr);
    ~SynaptiqonViewer() override;

    QString url() const { return m_address; }
    // Both do nothing once the page is closed.
    void setUrl(const QString &address);
    void reload();

    // Deletes the page, before the program's end: the view stays, hidden and empty. The web
    // engine then ends the page's process and connections on its own, while events run.
    void closePage();
    bool hasPage() const { return m_page != nullptr; }

    QWebEngineView *view() const { return m_view; }
    QLabel *splashLabel() const { return m_splash; }

private:
    static void handleDownload(QWebEngineDownloadItem *download);

    QString m_address;
    QLabel *m_splash;
    QWebEngineView *m_view;
    QWebEnginePage *m_page;
    // Ends of the page's process since the page last loaded.
    int m_pageEndsWithoutLoad = 0;
};
