/*
 * Runs both device test suites in turn and returns their failed-test counts added together.
 */
#include <QApplication>

int runDeviceFinderTests(int argc, char **argv);
int runDeviceSearchTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = runDeviceFinderTests(argc, argv);
    failures += runDeviceSearchTests(argc, argv);
    return failures;
}
