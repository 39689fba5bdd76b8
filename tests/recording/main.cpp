/*
 * Runs three test suites in turn under one shared QApplication; the exit code is the sum of their
 * results.
 */
#include <QApplication>

int runRecordLogTests(int argc, char **argv);
int runRecordingTests(int argc, char **argv);
int runRecordWriterTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = runRecordLogTests(argc, argv);
    failures += runRecordingTests(argc, argv);
    failures += runRecordWriterTests(argc, argv);
    return failures;
}
