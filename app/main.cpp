#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlix"));
    // The start-up sequence comes with the application shell; until then the program only starts
    // its event loop and leaves it again.
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
