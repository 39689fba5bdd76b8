#pragma once

#include "toolkit/helpers/ConnectionHelper.h"

#include <QString>
#include <QWidget>

class QPushButton;

// A download button that appears once the update check has found a newer version; a click opens
// the offered link when it is a web address (http or https).
class NewVersionButton : public QWidget
{
    Q_OBJECT
public:
    explicit NewVersionButton(const QString &preliminaryText = QString(), const QString &style = QString(),
                              QWidget *parent = nullptr);

    void setButtonStyle(const QString &style);
    void setPreliminaryText(const QString &text);
    QPushButton *button() const { return m_button; }

private slots:
    void refresh();

private:
    void openLink();

    QString m_preliminaryText;
    QPushButton *m_button = nullptr;
    ConnectionHelper m_connections;
    QString m_link;
    QString m_style;
};
