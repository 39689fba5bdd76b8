/*
 * Runs four helper suites under one QCoreApplication and returns their summed results, so zero
 * means all passed.
 */
#include "HelperTests.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runConnectionNotifierTests(argc, argv);
    failures += runFileUtilitiesTests(argc, argv);
    failures += runTextHelperTests(argc, argv);
    failures += runNumericHelpersTests(argc, argv);
    return failures;
}
