#pragma once

#include <QList>

// The toolkit's list type: a QList that converts to and from QList.
template <typename T>
class NList : public QList<T>
{
public:
    NList() = default;
    NList(const QList<T> &other) : QList<T>(other) {}
    NList(std::initializer_list<T> items) : QList<T>(items) {}
};
