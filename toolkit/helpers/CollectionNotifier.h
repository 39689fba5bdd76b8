#pragma once

#include <QObject>

// Signal hub through which the owner of a collection that is not itself a Qt object announces
// changes to it. Connecting every item's change signal to onItemChangedProperty() turns a change
// of any item into one itemAnyPropertyChanged().
class CollectionNotifier : public QObject
{
    Q_OBJECT
public:
    CollectionNotifier() : QObject(nullptr) {}

signals:
    void collectionChanged();
    void itemAnyPropertyChanged();
    void itemAdded(int index);
    void itemRemoved(int index);
    void itemMoved(int oldIndex, int newIndex);
    void collectionCleared();

public slots:
    void onItemChangedProperty() { emit itemAnyPropertyChanged(); }
};
