/*
 * Tests signing in, registering, pinging and the stored user list against a local server process.
 * One server runs for the whole class, so an account registered in one case stays known in later
 * ones, while settings start fresh each time. A case builds a UserManager on those settings and
 * then compares up to three views: what the manager reports, which requests the server logged, and
 * what the unscrambled settings hold. Expected tokens come from a separate reference script, not
 * from the code under test.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include "common/TestSupport.h"
#include "stubs/MakerServicesStub.h"
#include "app/settings/KorvantisSettings.h"
#include "app/users/UserManager.h"
#include "toolkit/helpers/StringScrambler.h"
#include "toolkit/net/ServiceConfig.h"

// User accounts against the stand-in of the account server: the requests as the server sees them,
// what is stored (never a password), and the failures.
class UsersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginSendsTokenAndKeepsNoPassword();
    void failedLoginStoresNothingTyped();
    void storedTokenSignsInAgain();
    void emptyPasswordWithoutTokenSendsNothing();
    void nicknameLoginStaysUnstored();
    void registerSendsValuesEncoded();
    void registerReportsServerError();
    void pingAndPongCarryPairs();
    void removeAndClear();
    void storedListFromOtherKeyOrOlderForm();
    void callsFromAnotherThreadWriteOnSettingsThread();
    void hangingServerEndsAtTimeout();

private:
    QUrlQuery lastQuery(const QString &action) const;
    QJsonObject storedList() const;

    // Declared before the settings, whose files lie in this folder: members are destroyed in
    // reverse order, so the folder goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<MakerServicesStub> m_stub;
    std::unique_ptr<KorvantisSettings> m_settings;
    // Numbers the settings folders, case1, case2 and so on, so that no case reads the file of
    // another.
    int m_case = 0;
};

namespace {

const QString Accounts = QString::fromLatin1(ServiceConfig::AccountsPath);
const QString AnnaGuid = QStringLiteral("6f1c2a4e-0b7d-4c55-9a31-2d9e8f7a1b01");
const QString AnnaPassword = QStringLiteral("correct horse");

QString referenceToken(const QString &password)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(QStringLiteral("account_token.py"), {password});
    return QString::fromLatin1(result.out.trimmed());
}

// An array of name and value objects, because a single JSON object could keep neither the order
// nor a repeated name such as the two "x" entries in the pong case.
QJsonArray pairs(std::initializer_list<std::pair<const char *, QJsonValue>> items)
{
    QJsonArray array;
    for (const auto &item : items)
        array.append(QJsonObject{{QStringLiteral("name"), QString::fromLatin1(item.first)},
                                 {QStringLiteral("value"), item.second}});
    return array;
}

} // namespace

void UsersTest::initTestCase()
{
    m_stub = std::make_unique<MakerServicesStub>();
    // A failure here makes Qt Test skip the cases, so they don't each have to check for a running
    // server.
    QVERIFY(m_stub->isRunning());
    // The port is known only after the start, so the address has to be set at run time and before
    // a case sends a request.
    ServiceConfig::setBaseAddress(ServiceConfig::Service::Repository, m_stub->baseAddress());
}

void UsersTest::init()
{
    // Undoes a "junk" or "never" mode set by an earlier case; the emptied log lets cases count
    // requests from zero.
    m_stub->reset();
    m_stub->clearRequests();
    // A fresh settings file per case; the stand-in keeps its registered accounts meanwhile.
    m_settings = std::make_unique<KorvantisSettings>(m_dir.filePath(QStringLiteral("case%1/Settings.xml").arg(++m_case)),
                                                     nullptr);
}

void UsersTest::cleanup()
{
    // The timeout is shared by the whole process. Putting it back here also covers a case that
    // failed halfway, since cleanup() runs after it too.
    ServiceConfig::setRequestTimeoutMs(ServiceConfig::DefaultRequestTimeoutMs);
    m_settings.reset();
}

QUrlQuery UsersTest::lastQuery(const QString &action) const
{
    const QList<QJsonObject> requests = m_stub->requests(Accounts);
    // Goes from the newest request back, so a repeated action yields its latest query. Without a
    // match the query is empty, and comparisons with an expected value fail.
    for (auto request = requests.crbegin(); request != requests.crend(); ++request) {
        const QUrlQuery query(request->value(QStringLiteral("query")).toString());
        if (query.queryItemValue(QStringLiteral("action")) == action)
            return query;
    }
    return QUrlQuery();
}

QJsonObject UsersTest::storedList() const
{
    // Text that does not parse as JSON gives an empty object, which callers see as a list without
    // users.
    return QJsonDocument::fromJson(StringScrambler::Instance().unscramble(m_settings->getHashed()).toUtf8()).object();
}

void UsersTest::loginSendsTokenAndKeepsNoPassword()
{
    UserManager users(m_settings.get());
    QVERIFY(users.login(QStringLiteral("Anna@Example.org"), AnnaPassword));

    const QString token = referenceToken(AnnaPassword);
    // Catches a reference script that gave no output, before its result is used as the expected
    // value below.
    QCOMPARE(token.size(), 32);
    const QUrlQuery query = lastQuery(QStringLiteral("login"));
    QCOMPARE(query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded), QStringLiteral("Anna@Example.org"));
    QCOMPARE(query.queryItemValue(QStringLiteral("token")), token);
    // The raw query carries the "@" encoded, the items in the server's order.
    const QString raw = m_stub->requests(Accounts).last().value(QStringLiteral("query")).toString();
    QCOMPARE(raw, QStringLiteral("action=login&user=Anna%40Example.org&token=") + token);

    QCOMPARE(users.currentUser().guid, AnnaGuid);
    // The request carried the address as typed, whereas the user is kept under its lower-case
    // form.
    QCOMPARE(users.currentUser().email, QStringLiteral("anna@example.org"));
    QCOMPARE(users.currentUser().nickname, QStringLiteral("anna"));
    QVERIFY(users.currentUser().password.isEmpty());
    QCOMPARE(users.users().size(), 1);
    QVERIFY(users.users().first().password.isEmpty());
    QCOMPARE(m_settings->getUserGuid(), AnnaGuid);
    // A lookup in other letter cases finds the same user.
    QCOMPARE(users.indexOfUser(QStringLiteral("ANNA@example.ORG")), 0);

    const QJsonArray stored = storedList().value(QStringLiteral("users")).toArray();
    QCOMPARE(stored.size(), 1);
    // The stored field is named "password" but holds the token; the users handed out by the
    // manager show it empty.
    QCOMPARE(stored.first().toObject().value(QStringLiteral("password")).toString(), token);
    QVERIFY(!StringScrambler::Instance().unscramble(m_settings->getHashed()).contains(AnnaPassword));
}

void UsersTest::failedLoginStoresNothingTyped()
{
    UserManager users(m_settings.get());
    const QString typed = QStringLiteral("wrong guess");
    QVERIFY(!users.login(QStringLiteral("Anna@Example.org"), typed));
    QVERIFY(users.currentUser().isEmpty());
    QVERIFY(m_settings->getUserGuid().isEmpty());
    const QString stored = StringScrambler::Instance().unscramble(m_settings->getHashed());
    QVERIFY(!stored.contains(typed));
    // The token made from the wrong password must not be kept either, and the next check rules out
    // even an empty "password" field.
    QVERIFY(!stored.contains(UserManager::loginToken(typed)));
    QVERIFY(!stored.contains(QStringLiteral("password")));
}

void UsersTest::storedTokenSignsInAgain()
{
    {
        // Lives only in this block, so the second manager can know the user solely through the
        // settings.
        UserManager first(m_settings.get());
        QVERIFY(first.login(QStringLiteral("anna@example.org"), AnnaPassword));
    }
    // The next start: the current user comes back through "UserGuid", and the kept token signs in.
    UserManager users(m_settings.get());
    QCOMPARE(users.currentUser().guid, AnnaGuid);
    // Drops the first login from the log, so the token compared below must come from the second
    // one.
    m_stub->clearRequests();
    // An empty password asks for the kept token, and the user is named here by guid instead of
    // e-mail.
    QVERIFY(users.login(AnnaGuid, QString()));
    QCOMPARE(lastQuery(QStringLiteral("login")).queryItemValue(QStringLiteral("token")), referenceToken(AnnaPassword));
}

void UsersTest::emptyPasswordWithoutTokenSendsNothing()
{
    UserManager users(m_settings.get());
    // Has to be announced before the call; Qt Test fails the case if the message does not arrive.
    QTest::ignoreMessage(QtDebugMsg, "Empty password");
    QVERIFY(!users.login(QStringLiteral("nobody@example.org"), QString()));
    QVERIFY(m_stub->requests(Accounts).isEmpty());
    // The provisional user has an e-mail, so it is listed, without any password.
    QCOMPARE(users.users().size(), 1);
}

void UsersTest::nicknameLoginStaysUnstored()
{
    UserManager users(m_settings.get());
    QVERIFY(!users.login(QStringLiteral("annaNick"), QStringLiteral("x")));
    QCOMPARE(users.users().size(), 1);
    // Without an e-mail, the typed name itself serves as the guid. Such a user is listed in memory
    // but left out of the stored list, as the next check shows.
    QCOMPARE(users.users().first().guid, QStringLiteral("annaNick"));
    QVERIFY(storedList().value(QStringLiteral("users")).toArray().isEmpty());
}

void UsersTest::registerSendsValuesEncoded()
{
    UserManager users(m_settings.get());
    // Sent unencoded, the "&" would end the value after "s3cret" and begin another item, so the
    // whole text must come back from the decoded query.
    const QString password = QStringLiteral("s3cret&name=evil %");
    QStringList debugLines;
    // A message handler is a plain function pointer, so its lambda can't capture; a static pointer
    // gives it access to the local list.
    static QStringList *capture = nullptr;
    capture = &debugLines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { capture->append(text); });
    // Filled beforehand so that an empty text afterwards shows that success clears it.
    QString error = QStringLiteral("untouched");
    const bool registered = users.registerUser(QStringLiteral("Борис Ф"), QStringLiteral("bob"),
                                               QStringLiteral("Boris@Example.org"), password, &error);
    // Restored before the first check: a failing QVERIFY returns at once and would leave the
    // handler writing to a list that no longer exists.
    qInstallMessageHandler(previous);

    QVERIFY(registered);
    QVERIFY(error.isEmpty());
    const QUrlQuery query = lastQuery(QStringLiteral("register"));
    QCOMPARE(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    QCOMPARE(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Борис Ф"));
    QCOMPARE(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("Boris@Example.org"));
    QVERIFY(!query.hasQueryItem(QStringLiteral("evil")));

    // Shows that the capture worked; with an empty list the loop below would pass without having
    // checked a line.
    QVERIFY(debugLines.join('\n').contains(QStringLiteral("REG")));
    for (const QString &line : debugLines)
        QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
    QCOMPARE(users.currentUser().email, QStringLiteral("boris@example.org"));
    QCOMPARE(m_settings->getUserGuid(), users.currentUser().guid);
    const QString stored = StringScrambler::Instance().unscramble(m_settings->getHashed());
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    QVERIFY(stored.contains(referenceToken(password)));

    // The account exists now: the token it keeps signs in.
    QVERIFY(users.login(QStringLiteral("boris@example.org"), QString()));
}

void UsersTest::registerReportsServerError()
{
    UserManager users(m_settings.get());
    QString error;
    QVERIFY(!users.registerUser(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("anna@example.org"),
                                QStringLiteral("p"), &error));
    QCOMPARE(error, QStringLiteral("User already exists"));
    QVERIFY(!users.registerUser(QStringLiteral("A"), QStringLiteral("a"), QString(), QStringLiteral("p"), &error));
    QCOMPARE(m_stub->requests(Accounts).size(), 1); // the empty e-mail was refused at once
    // A failed registration lists no one, unlike a refused login, which leaves its provisional
    // user in the list.
    QVERIFY(users.users().isEmpty());
}

void UsersTest::pingAndPongCarryPairs()
{
    UserManager users(m_settings.get());
    const QJsonDocument ping = users.ping(pairs({{"a", QStringLiteral("1&b=2")}, {"c", 5}}));
    const QJsonObject received = ping.object().value(QStringLiteral("received")).toObject();
    QCOMPARE(received.value(QStringLiteral("a")).toString(), QStringLiteral("1&b=2"));
    // Only strings become text through QJsonValue::toString(); the number 5 does not, so an empty
    // value is expected.
    QCOMPARE(received.value(QStringLiteral("c")).toString(), QString());
    QVERIFY(!received.contains(QStringLiteral("b")));

    const QJsonDocument pong = users.pong(pairs({{"x", QStringLiteral("first")}, {"x", QStringLiteral("last")},
                                                 {"y", QStringLiteral("ü ö")}}));
    const QJsonObject form = pong.object().value(QStringLiteral("received")).toObject();
    // Both "x" pairs are sent as a form, and the later one wins.
    QCOMPARE(form.value(QStringLiteral("x")).toString(), QStringLiteral("last"));
    QCOMPARE(form.value(QStringLiteral("y")).toString(), QStringLiteral("ü ö"));
    QCOMPARE(m_stub->requests(Accounts).last().value(QStringLiteral("method")).toString(), QStringLiteral("POST"));

    m_stub->setMode(Accounts, QStringLiteral("junk"));
    // An answer that is not JSON ends as a null document, which is how a caller can tell it from
    // an empty reply.
    QVERIFY(users.ping(QJsonArray()).isNull());
}

void UsersTest::removeAndClear()
{
    UserManager users(m_settings.get());
    QVERIFY(users.login(QStringLiteral("anna@example.org"), AnnaPassword));
    QVERIFY(!users.removeUser(QStringLiteral("unknown@example.org")));

    users.clearUsers();
    QVERIFY(users.users().isEmpty());
    QCOMPARE(users.currentUser().guid, AnnaGuid); // clearing keeps the signed-in user
    QCOMPARE(m_settings->getUserGuid(), AnnaGuid);

    // Signing in again puts the user back into the list just cleared, so that the removal has an
    // entry to find.
    QVERIFY(users.login(QStringLiteral("anna@example.org"), AnnaPassword));
    // The upper-case guid must still match. Removing the signed-in user also signs out, which
    // empties the current user and the stored guid.
    QVERIFY(users.removeUser(AnnaGuid.toUpper()));
    QVERIFY(users.currentUser().isEmpty());
    QVERIFY(m_settings->getUserGuid().isEmpty());
    QVERIFY(storedList().value(QStringLiteral("users")).toArray().isEmpty());
}

void UsersTest::storedListFromOtherKeyOrOlderForm()
{
    // One usable entry and two to be dropped: "g-2" has no e-mail, and "g-3" repeats the first
    // address in other letter cases.
    const QString list = QStringLiteral(
        "{\"users\":[{\"email\":\"old@example.org\",\"guid\":\"g-1\",\"nickname\":\"o\",\"name\":\"Old\","
        "\"password\":\"plain text\"},{\"email\":\"\",\"guid\":\"g-2\"},{\"email\":\"OLD@example.org\",\"guid\":\"g-3\"}]}");
    // Scrambled with a different key, the same list can't be read back, and the manager then
    // starts without users instead of failing.
    StringScrambler other(0x0102030405060708ull);
    m_settings->setHashed(other.scramble(list));
    UserManager foreign(m_settings.get());
    QVERIFY(foreign.users().isEmpty());

    // A list written before tokens were kept: the password becomes its token at once.
    m_settings->setHashed(StringScrambler::Instance().scramble(list));
    // Set before the manager is built, because the constructor looks up the current user by this
    // guid.
    m_settings->setUserGuid(QStringLiteral("g-1"));
    UserManager users(m_settings.get());
    QCOMPARE(users.users().size(), 1); // no e-mail, or an e-mail already listed: left out
    QCOMPARE(users.currentUser().email, QStringLiteral("old@example.org"));
    const QJsonObject stored = storedList().value(QStringLiteral("users")).toArray().first().toObject();
    // No login has happened, so building the manager alone has already replaced the plain password
    // in the settings.
    QCOMPARE(stored.value(QStringLiteral("password")).toString(), referenceToken(QStringLiteral("plain text")));
}

void UsersTest::callsFromAnotherThreadWriteOnSettingsThread()
{
    UserManager users(m_settings.get());
    QSignalSpy guid(m_settings.get(), &KorvantisSettings::changedUserGuid);
    // A std::thread rather than QtConcurrent: its end and join are visible to the thread sanitizer.
    std::atomic<int> login{-1}; // -1 while the login runs
    std::thread caller([&users, &login] {
        login = users.login(QStringLiteral("anna@example.org"), AnnaPassword) ? 1 : 0;
    });
    // Keeps this thread's event loop turning while the login runs, so that writes meant for the
    // settings' thread can be carried out; calling join() first would block that loop.
    QTRY_VERIFY_WITH_TIMEOUT(login >= 0, 30000);
    caller.join();
    QCOMPARE(login.load(), 1);
    QCOMPARE(m_settings->getUserGuid(), AnnaGuid);
    // One login must announce the new guid exactly once, even when it comes from another thread.
    QCOMPARE(guid.count(), 1);
}

void UsersTest::hangingServerEndsAtTimeout()
{
    // Short, so that the unanswered request ends soon; the login must then return false and leave
    // no current user.
    ServiceConfig::setRequestTimeoutMs(300);
    m_stub->setMode(Accounts, QStringLiteral("never"));
    UserManager users(m_settings.get());
    QVERIFY(!users.login(QStringLiteral("anna@example.org"), AnnaPassword));
    QVERIFY(users.currentUser().isEmpty());
}

QTEST_GUILESS_MAIN(UsersTest)
#include "tst_users.moc"
