#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/platform/ProcessList.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A process list of fixed names, counting how often it was asked.
class FakeProcessList : public ProcessList
{
public:
    // Must be set before the first scan. It gets the scan's number, from 0, so a test can let
    // programs vanish or appear between scans.
    std::function<QStringList(int scan)> names;
    // Mutable, since the overridden functions that record into it are const.
    mutable int scans = 0;
    mutable QStringList ended;

    QStringList runningImageNames() const override { return names(scans++); }
    // Nothing is ended; the name is only noted for the test to compare.
    void endProcesses(const QString &imageName) const override { ended << imageName; }
};

// Records each dialog's text and buttons, and answers by clicking the button named `choice`
// ("" closes the dialog without a choice), ticking its check box first when `tick` is set.
struct Answerer {
    QString choice;
    bool tick = false;
    // The four lists grow together, one entry for each dialog, so equal indexes belong to the same
    // dialog.
    QStringList texts;
    QStringList buttons;
    QStringList titles;
    QList<Qt::WindowFlags> flags;

    DialogSeam::Answerer function()
    {
        // The function holds a pointer to this object, so the object must stay at its address for
        // as long as the function is installed.
        return [this](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            texts << box->text();
            titles << box->windowTitle();
            flags << box->windowFlags();
            // Buttons by role (yes, no, reject), the default one marked with "*".
            QStringList names;
            // Going by role gives the same text whatever order the platform's style puts the
            // buttons in, for example "Ok*|No|Cancel".
            for (QMessageBox::ButtonRole role : {QMessageBox::YesRole, QMessageBox::NoRole, QMessageBox::RejectRole}) {
                for (QAbstractButton *button : box->buttons()) {
                    if (box->buttonRole(button) == role)
                        names << button->text() + (button == box->defaultButton() ? QStringLiteral("*") : QString());
                }
            }
            buttons << names.join(QLatin1Char('|'));
            // This flips the box and does not simply tick it: a box that starts ticked ends up
            // cleared. It has to happen before the click that ends the dialog.
            if (tick && box->checkBox())
                box->checkBox()->setChecked(!box->checkBox()->isChecked());
            return choice.isEmpty() ? int(QDialog::Rejected) : DialogSeam::clickButton(dialog, choice);
        };
    }
};

// No name is set here, so Qt gives the executable's file name, which is also what the process list
// shows for this test.
QString ownName()
{
    return QCoreApplication::applicationName();
}

} // namespace

class AppHelperTest : public QObject
{
    Q_OBJECT
private:
    FakeProcessList m_fake;
    Answerer m_answerer;
    // Lives as long as the test object, so programs copied in one test are still there in the
    // next.
    QTemporaryDir m_folder;
    // Shared pointers, because a QProcess cannot be copied into a list.
    QList<std::shared_ptr<QProcess>> m_started;

    // Runs a copy of /bin/sleep under the given file name.
    bool startRenamedSleep(const QString &name)
    {
        // QFile::copy() does not overwrite, so an existing copy is used again. The copy keeps the
        // permissions and can be run.
        const QString program = m_folder.filePath(name);
        if (!QFile::exists(program) && !QFile::copy(QStringLiteral("/bin/sleep"), program))
            return false;
        auto process = std::make_shared<QProcess>();
        process->start(program, {QStringLiteral("60")});
        // Noted before the wait, so that cleanup() ends the process even when the start is
        // reported as failed.
        m_started << process;
        return process->waitForStarted(5000);
    }

private slots:
    void init()
    {
        // Assigning keeps the member's address, which the installed function points to, and clears
        // what earlier tests recorded.
        m_answerer = Answerer();
        DialogSeam::setAnswerer(m_answerer.function());
        m_fake.scans = 0;
        m_fake.ended.clear();
    }

    void cleanup()
    {
        // Null brings back the machine's own process list, which realProcessesOnThisMachine()
        // relies on.
        ProcessList::setCurrent(nullptr);
        DialogSeam::setAnswerer(nullptr);
        for (const auto &process : m_started) {
            process->kill();
            // Waiting makes sure the process is gone before the next test looks for running names.
            process->waitForFinished(5000);
        }
        m_started.clear();
    }

    // Any product type outside the known ones becomes "unix", even a Linux system such as debian.
    // Letter case is ignored, as the Fedora row shows.
    void platformWord_data()
    {
        QTest::addColumn<QString>("productType");
        QTest::addColumn<QString>("word");
        QTest::newRow("windows") << "windows" << "windows";
        QTest::newRow("winrt") << "winrt" << "windows";
        QTest::newRow("android") << "android" << "android";
        QTest::newRow("osx") << "osx" << "macos";
        QTest::newRow("macos") << "macos" << "macos";
        QTest::newRow("ios") << "ios" << "ios";
        QTest::newRow("tvos") << "tvos" << "tvos";
        QTest::newRow("watchos") << "watchos" << "watchos";
        QTest::newRow("ubuntu") << "ubuntu" << "linux";
        QTest::newRow("fedora") << "Fedora" << "linux";
        QTest::newRow("debian is not in the list") << "debian" << "unix";
        QTest::newRow("unknown") << "unknown" << "unix";
    }

    void platformWord()
    {
        QFETCH(QString, productType);
        QFETCH(QString, word);
        QCOMPARE(AppHelper::platformWord(productType), word);
        // This does not depend on the row: OS() must be the same mapping applied to the machine
        // the test runs on.
        QCOMPARE(AppHelper::OS(), AppHelper::platformWord(QSysInfo::productType()));
    }

    // The full text keeps at most three parts and the short one two. With no version set the
    // built-in 1.2.6 is used, and a text of five parts comes back unchanged.
    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("four parts") << "1.2.6.0" << "1.2.6" << "1.2";
        QTest::newRow("three parts") << "2.0.1" << "2.0.1" << "2.0";
        QTest::newRow("two parts") << "1.2" << "1.2" << "1.2";
        QTest::newRow("none set") << "" << "1.2.6" << "1.2";
        QTest::newRow("five parts") << "1.2.3.4.5" << "1.2.3.4.5" << "1.2.3.4.5";
    }

    void versionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, full);
        QFETCH(QString, shortText);
        // The version belongs to the whole process, so it is emptied again at the end.
        QCoreApplication::setApplicationVersion(version);
        QCOMPARE(AppHelper::appVersion(true), full);
        QCOMPARE(AppHelper::appVersion(false), shortText);
        QCoreApplication::setApplicationVersion(QString());
    }

    void tasklistOutput()
    {
        const QByteArray output = "\r\n\"System Idle Process\",\"0\",\"Services\",\"0\",\"8 K\"\r\n"
                                  "\"chrome.exe\",\"4120\",\"Console\",\"1\",\"120,004 K\"\r\n"
                                  "\" Tool.exe \",\"77\",\"Console\",\"1\",\"9 K\"\r\n"
                                  "INFO: No tasks are running which match the specified criteria.\r\n"
                                  "\"Пример.exe\",\"78\",\"Console\",\"1\",\"9 K\"\r\n";
        // The blank line, the idle process and the unquoted INFO line give no name; blanks around
        // a name are trimmed, and names are read as UTF-8.
        QCOMPARE(TasklistProcessList::parseOutput(output),
                 (QStringList{"chrome.exe", "Tool.exe", QStringLiteral("Пример.exe")}));
    }

    // A name matches with or without ".exe" and with a "d" added for the debug build, ignoring
    // case. Results keep the spelling and order of the process list, not of the question.
    void findRunningApps_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("found");
        const QString own = ownName() + QStringLiteral(".exe");
        QTest::newRow("release and debug names, case ignored")
            << QStringList{"Tool.exe"} << QStringList{"TOOL.EXE", "toold.exe", "tool2.exe", "Tool.exe.bak", "svchost.exe"}
            << QStringList{"TOOL.EXE", "toold.exe"};
        QTest::newRow("Linux names without .exe")
            << QStringList{"Tool", "Other.exe"} << QStringList{"tool", "Toold", "other", "Tools"}
            << QStringList{"tool", "Toold", "other"};
        QTest::newRow("own process alone") << QStringList{ownName()} << QStringList{own} << QStringList{};
        // One entry with our own name is taken to be this process and dropped, here the first; the
        // other must be a second copy.
        QTest::newRow("second copy reported")
            << QStringList{ownName(), "Tool"} << QStringList{own, "Tool.exe", own} << QStringList{"Tool.exe", own};
        QTest::newRow("nothing listed runs") << QStringList{"Tool"} << QStringList{"a.exe", "b.exe"} << QStringList{};
    }

    void findRunningApps()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, running);
        QFETCH(QStringList, found);
        m_fake.names = [running](int) { return running; };
        ProcessList::setCurrent(&m_fake);
        QCOMPARE(AppHelper::findRunningApps(names), found);
    }

    // A first scan that finds nothing ends the check at once. Otherwise all three further scans
    // are made, even if the programs are gone by the first of them: 1 + 3 = 4.
    void siblingCheck_data()
    {
        QTest::addColumn<QStringList>("firstScan");
        QTest::addColumn<QStringList>("laterScans");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("scans");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing runs: one scan, no message") << QStringList{} << QStringList{} << false << 1 << QString();
        QTest::newRow("closes while we wait") << QStringList{"Tool.exe"} << QStringList{} << false << 4 << QString();
        // The message names what the later scans found, so it says Toold.exe and not the Tool.exe
        // of the first scan.
        QTest::newRow("one still runs")
            << QStringList{"Tool.exe"} << QStringList{"Toold.exe"} << true << 4
            << "Cannot start because this app is already running:\nToold.exe";
        QTest::newRow("two still run")
            << QStringList{"Tool.exe"} << QStringList{"Tool.exe", "Other.exe"} << true << 4
            << "Cannot start because these apps are already running:\nTool.exe\nOther.exe";
    }

    void siblingCheck()
    {
        QFETCH(QStringList, firstScan);
        QFETCH(QStringList, laterScans);
        QFETCH(bool, refused);
        QFETCH(int, scans);
        QFETCH(QString, message);
        // Scan 0 gets the first list, every later one the second.
        m_fake.names = [firstScan, laterScans](int scan) { return scan == 0 ? firstScan : laterScans; };
        ProcessList::setCurrent(&m_fake);
        // True means that the start is refused; 3 is the number of scans after the first.
        QCOMPARE(AppHelper::checkAndCloseIfAppsRunning({"Tool", "Other"}, 3), refused);
        QCOMPARE(m_fake.scans, scans);
        QCOMPARE(m_answerer.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // The refusal box has no title and must stay above other windows, so it cannot be hidden
        // behind them.
        if (refused) {
            QCOMPARE(m_answerer.titles, QStringList{QString()});
            QVERIFY(m_answerer.flags.at(0).testFlag(Qt::WindowStaysOnTopHint));
        }
    }

    void countsOfOneName()
    {
        m_fake.names = [](int) { return QStringList{"Tool.exe", "tool.exe", "other.exe"}; };
        ProcessList::setCurrent(&m_fake);
        QVERIFY(AppHelper::isAppRunnning("TOOL.exe"));
        QVERIFY(!AppHelper::isAppRunnning("missing.exe"));
        // Two entries differ only in case and both count.
        QCOMPARE(AppHelper::appsRunnning("tool.exe"), 2);
        QVERIFY(AppHelper::applicationIsRunning("Other.exe"));

        // One running copy is allowed and shows nothing; from two on the answer is true and a
        // message appears, with ".exe" added to the given name.
        QVERIFY(!AppHelper::checkNumberOfApps("other"));
        QVERIFY(m_answerer.texts.isEmpty());
        QVERIFY(AppHelper::checkNumberOfApps("Tool"));
        QCOMPARE(m_answerer.texts, QStringList{QStringLiteral("Tool.exe уже запущено.")});

        AppHelper::closeApp("Tool.exe");
        QCOMPARE(m_fake.ended, QStringList{"Tool.exe"});
    }

    void realProcessesOnThisMachine()
    {
        // A renamed /bin/sleep stands in for a sibling; its name is longer than the 15
        // characters of a process's comm field.
        const QString sibling = QStringLiteral("TavlixSiblingApp%1").arg(QCoreApplication::applicationPid());
        // The process id in the name keeps it apart from other runs; this checks that nothing has
        // it yet.
        QVERIFY(AppHelper::findRunningApps({sibling}).isEmpty());
        QVERIFY(startRenamedSleep(sibling + QLatin1Char('d')));
        // Polled for up to 30 seconds, since the new process need not be listed at once. Our own
        // name is asked for too and must not be found, as only this process has it.
        QTRY_COMPARE_WITH_TIMEOUT(AppHelper::findRunningApps({sibling, ownName()}), QStringList{sibling + QLatin1Char('d')}, 30000);
        QVERIFY(AppHelper::getRunningApps().contains(ownName()));
        // Our own process alone must not stop the start, and this call adds no message: the
        // comparison below expects just the one from the next call.
        QVERIFY(!AppHelper::checkAndCloseIfAppsRunning({ownName()}, 1));
        QVERIFY(AppHelper::checkAndCloseIfAppsRunning({ownName(), sibling}, 1));
        QCOMPARE(m_answerer.texts,
                 QStringList{QStringLiteral("Cannot start because this app is already running:\n") + sibling + 'd'});

        // A second process with this program's name is another copy of it.
        QVERIFY(startRenamedSleep(ownName()));
        QTRY_COMPARE_WITH_TIMEOUT(AppHelper::findRunningApps({ownName()}), QStringList{ownName()}, 30000);
        // Unlike findRunningApps(), this count includes the test's own process, so one extra copy
        // makes two.
        QCOMPARE(AppHelper::appsRunnning(ownName()), 2);

        // Ending by name ends the renamed copy.
        AppHelper::closeApp(sibling + QStringLiteral("d.exe"));
        // Index 0 is the renamed sibling, the first process started. It was asked for with ".exe",
        // which its file name here does not have.
        QVERIFY(m_started.at(0)->waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(AppHelper::findRunningApps({sibling}).isEmpty(), 30000);
    }

    void twoButtonDialogs_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Ok") << "Ok" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("closed") << "" << false;
    }

    void twoButtonDialogs()
    {
        // Only "Ok" accepts; closing the box counts the same as "No".
        QFETCH(QString, choice);
        QFETCH(bool, accepted);
        m_answerer.choice = choice;
        QCOMPARE(AppHelper::confirmDialog("Title", "Apply?", QMessageBox::Question), accepted);
        QCOMPARE(m_answerer.buttons.last(), QStringLiteral("Ok*|No"));
        QCOMPARE(m_answerer.titles.last(), QStringLiteral("Title"));
        QVERIFY(m_answerer.flags.last().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The result is 1 for the first button, 0 for the second and -1 for the third or for closing.
    // Two given names still get "Cancel" as the third; three given names replace it.
    void threeButtonDialog_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("result");
        QTest::newRow("defaults, first") << QStringList() << "Ok" << "Ok*|No|Cancel" << 1;
        QTest::newRow("given, second") << QStringList{"Save", "Discard"} << "Discard" << "Save*|Discard|Cancel" << 0;
        QTest::newRow("given, third") << QStringList{"Save", "Discard"} << "Cancel" << "Save*|Discard|Cancel" << -1;
        QTest::newRow("closed") << QStringList{"A", "B", "C"} << "" << "A*|B|C" << -1;
    }

    void threeButtonDialog()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QString, choice);
        QFETCH(QString, shown);
        QFETCH(int, result);
        m_answerer.choice = choice;
        QCOMPARE(AppHelper::confirmDialogWithCancel("T", "Save changes?", QMessageBox::Question, buttons), result);
        QCOMPARE(m_answerer.buttons.last(), shown);
    }

    void checkBoxDialogs()
    {
        // The bool sets how the box starts and takes its state back. It is false here, so the
        // answerer's flip makes it true.
        bool dontShow = false;
        m_answerer.choice = QStringLiteral("Ok");
        m_answerer.tick = true;
        QVERIFY(AppHelper::infoDialogWithCheckBox("Equipment", "Slow machine", "Do not show this message again", &dontShow,
                                                  "font-size: 12px; color: #666", QMessageBox::Warning, nullptr));
        QVERIFY(dontShow);
        QCOMPARE(m_answerer.buttons.last(), QStringLiteral("Ok*"));

        // The box starts as the bool says; "No" is a refusal but the tick still counts.
        m_answerer.choice = QStringLiteral("No");
        QVERIFY(!AppHelper::confirmDialogWithCheckBox("New version", "Upgrade?", "Remember", &dontShow, QString(),
                                                      QMessageBox::Question, nullptr));
        QVERIFY(!dontShow);
        QCOMPARE(m_answerer.buttons.last(), QStringLiteral("Ok*|No"));

        // No check-box text: no check box, the bool stays.
        QWidget parent;
        bool untouched = true;
        // QVERIFY cannot be used in a function that returns a value, so a wrong dialog is answered
        // with -2, which is not an acceptance and fails the check outside.
        DialogSeam::setAnswerer([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (box->checkBox() || box->parentWidget() != &parent)
                return -2;
            return DialogSeam::clickButton(dialog, QStringLiteral("Ok"));
        });
        QVERIFY(AppHelper::confirmDialogWithCheckBox("T", "Text", QString(), &untouched, QString(),
                                                     QMessageBox::Question, &parent));
        QVERIFY(untouched);
    }

    void checkBoxStyle()
    {
        QString style;
        DialogSeam::setAnswerer([&style](QDialog *dialog) {
            style = qobject_cast<QMessageBox *>(dialog)->checkBox()->styleSheet();
            return int(QDialog::Rejected);
        });
        // A null pointer for the bool is allowed: the box is shown and its state goes nowhere.
        AppHelper::confirmDialogWithCheckBox("T", "Text", "Check", nullptr, "color: #666");
        QCOMPARE(style, QStringLiteral("color: #666"));
    }

    void fileDialogsThroughTheSeam()
    {
        const QString chosen = m_folder.filePath(QStringLiteral("spectrum.xlsx"));
        // The seam hands over a real QFileDialog; the answerer picks the file in it, and accepting
        // makes that path the result. The file need not exist for saving.
        DialogSeam::setAnswerer([&chosen](QDialog *dialog) {
            qobject_cast<QFileDialog *>(dialog)->selectFile(chosen);
            return int(QDialog::Accepted);
        });
        QCOMPARE(DialogSeam::getSaveFileName(nullptr, "Export", m_folder.path(), "Tables (*.xlsx)"), chosen);
        DialogSeam::setAnswerer([](QDialog *) { return int(QDialog::Rejected); });
        // A rejected dialog gives an empty name, which callers have to treat as "nothing chosen".
        QCOMPARE(DialogSeam::getOpenFileName(nullptr, "Open", m_folder.path()), QString());
    }

    void fileFilter_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");
        // Each extension ends up as "*.ext", whichever of the three prefixes it came with.
        QTest::newRow("mixed prefixes") << "Images" << QStringList{"png", ".jpg", "*.bmp"} << "Images (*.png *.jpg *.bmp);";
        QTest::newRow("no title") << "" << QStringList{"txt"} << "(*.txt);";
        // Without extensions there are no brackets and no semicolon, but the blank after the title
        // stays.
        QTest::newRow("no extensions") << "Title" << QStringList() << "Title ";
        QTest::newRow("nothing") << "" << QStringList() << "";
        // "*." has nothing left once its prefix is gone, so it is dropped like the empty one.
        QTest::newRow("empty extensions dropped") << "X" << QStringList{"", "*.", "edf"} << "X (*.edf);";
    }

    void fileFilter()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, extensions);
        QFETCH(QString, filter);
        QCOMPARE(AppHelper::getFileFilterString(title, extensions), filter);
    }

    void clearListDeletesEveryObject()
    {
        // A QPointer turns null when its object is deleted, which shows that the objects are
        // really destroyed and at once, as no event loop runs in between. The null entry must be
        // skipped without harm.
        QPointer<QObject> first = new QObject;
        QPointer<QObject> second = new QObject;
        QList<QObject *> list{first.data(), nullptr, second.data()};
        AppHelper::clearList(list);
        QVERIFY(list.isEmpty());
        QVERIFY(first.isNull() && second.isNull());
    }

    void startAppRunsInTheFolder()
    {
        const QString output = m_folder.filePath(QStringLiteral("where.txt"));
        // The argument after the script becomes $0 in the shell, so the output path needs no
        // quoting inside the script text.
        AppHelper::startApp(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("pwd > \"$0\""), output},
                            m_folder.path());
        // The shell creates the file before pwd writes to it, so the wait is for content and not
        // just for the file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(output).size() > 0, 30000);
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The temporary folder may be reached through a link, so the expected path is resolved
        // before comparing.
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), QDir(m_folder.path()).canonicalPath());
    }
};

// The dialogs are widgets, so the macro has to create a full QApplication.
QTEST_MAIN(AppHelperTest)
#include "tst_apphelper.moc"
