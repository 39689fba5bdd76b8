/*
 * Runs the recording tests and then the record file tests under one QApplication and returns the
 * sum of their failures, so zero means both passed.
 */
#include <QApplication>

int runRecordingCommandsTests(int argc, char **argv);
int runRecordFileCommandsTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = runRecordingCommandsTests(argc, argv);
    failures += runRecordFileCommandsTests(argc, argv);
    return failures;
}
