#pragma once
#include "toolkit/helpers/ConnectionHelper.h"
#include <QList>
#include <QWidget>

class KorvantisModel;

// A widget that remembers the pages shown before, so that it can go back.
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(KorvantisModel *model, QWidget *parent = nullptr);

    virtual bool goBack() { return false; }
    QList<int> history() const { return m_history; }

protected:
    QList<int> m_history;
    KorvantisModel *m_model = nullptr;
    ConnectionHelper m_connections;
};
