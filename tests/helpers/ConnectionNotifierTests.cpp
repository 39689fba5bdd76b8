/*
 * Checks three small Qt helpers with QtTest: a bag that collects connection handles and cuts them,
 * a string object that announces its changes, and a notifier that turns the changes of several
 * items into one signal. Most tests let a lambda raise a local counter, set a value on the sender
 * and compare the counter, so a connection that outlived its handle shows up as a number too high.
 */
#include "HelperTests.h"

#include "toolkit/helpers/CollectionNotifier.h"
#include "toolkit/helpers/ConnectionHelper.h"
#include "toolkit/helpers/NotifyString.h"

#include <QMetaClassInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class ConnectionNotifierTest : public QObject
{
    Q_OBJECT
private slots:
    void bagCutsItsConnections()
    {
        NotifyString sender;
        int calls = 0;
        ConnectionHelper bag;
        // With no receiver argument the lambdas are tied to the sender alone, so the returned
        // handle is what can cut them while the sender lives. The steps of 1 and 10 tell the slots
        // apart: 11 means both ran once.
        bag << connect(&sender, &NotifyString::changedValue, [&] { ++calls; })
            << connect(&sender, &NotifyString::changedValue, [&] { calls += 10; });
        QCOMPARE(bag.count(), 2);
        sender.setValue("a");
        QCOMPARE(calls, 11);
        bag.clear();
        QVERIFY(bag.isEmpty());
        sender.setValue("b");
        QCOMPARE(calls, 11);
        bag.clear(); // clearing twice (and an empty bag) is harmless

        // The bag stays usable after clear(). Just the new lambda runs now, so 11 becomes 12; an
        // old one still connected would add another 1 or 10.
        bag << connect(&sender, &NotifyString::changedValue, [&] { ++calls; });
        sender.setValue("c");
        QCOMPARE(calls, 12);
    }

    void destroyingTheBagDisconnects()
    {
        NotifyString sender;
        int calls = 0;
        {
            ConnectionHelper bag;
            bag << connect(&sender, &NotifyString::changedValue, [&] { ++calls; });
        }
        // The sender and the counter outlive the inner block, so a connection left behind would
        // count here.
        sender.setValue("a");
        QCOMPARE(calls, 0);
    }

    void copiesShareHandlesAndBrokenHandlesAreHarmless()
    {
        NotifyString sender;
        auto receiver = std::make_unique<QObject>();
        int calls = 0;
        auto bag = std::make_unique<ConnectionHelper>();
        *bag << connect(&sender, &NotifyString::changedValue, receiver.get(), [&] { ++calls; })
             << connect(&sender, &NotifyString::changedValue, [&] { calls += 10; });
        ConnectionHelper copy = *bag;
        receiver.reset(); // breaks the first connection before the bag lets go of it
        bag.reset();      // cuts both handles
        sender.setValue("a");
        QCOMPARE(calls, 0);
        // The copy still has two entries although both connections are gone: breaking a connection
        // does not shorten a list that holds its handle.
        QCOMPARE(copy.count(), 2);
        copy.clear(); // the same handles once more
        QVERIFY(copy.isEmpty());
    }

    void staticClearEmptiesTheList()
    {
        NotifyString sender;
        int calls = 0;
        QList<QMetaObject::Connection> list{connect(&sender, &NotifyString::changedValue, [&] { ++calls; })};
        ConnectionHelper::clear(list);
        QVERIFY(list.isEmpty());
        sender.setValue("a");
        QCOMPARE(calls, 0);
    }

    void notifyStringEmitsOnEverySet()
    {
        NotifyString text(QStringLiteral("start"));
        QCOMPARE(text.getValue(), QStringLiteral("start"));
        QCOMPARE(NotifyString().getValue(), QString());
        QSignalSpy spy(&text, &NotifyString::changedValue);
        text.setValue("same");
        text.setValue("same");
        // Writing through the property system has to reach the signal as well; it is the third
        // emission, at index 2 of the spy.
        QVERIFY(text.setProperty("Value", QStringLiteral("через свойство")));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("через свойство"));
        QCOMPARE(text.property("Value").toString(), QStringLiteral("через свойство"));

        const QMetaObject *meta = text.metaObject();
        const int info = meta->indexOfClassInfo("ValueEditable");
        // indexOfClassInfo() gives -1 for an unknown name, which classInfo() must not be asked
        // for.
        QVERIFY(info >= 0);
        QCOMPARE(QString::fromLatin1(meta->classInfo(info).value()), QStringLiteral("true"));
    }

    void collectionNotifierForwardsItemChanges()
    {
        CollectionNotifier notifier;
        QVERIFY(notifier.parent() == nullptr);
        NotifyString first;
        NotifyString second;
        connect(&first, &NotifyString::changedValue, &notifier, &CollectionNotifier::onItemChangedProperty);
        connect(&second, &NotifyString::changedValue, &notifier, &CollectionNotifier::onItemChangedProperty);
        QSignalSpy spy(&notifier, &CollectionNotifier::itemAnyPropertyChanged);
        first.setValue("x");
        second.setValue("y");
        QCOMPARE(spy.count(), 2);
    }
};

int runConnectionNotifierTests(int argc, char **argv)
{
    ConnectionNotifierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConnectionNotifierTests.moc"
