#pragma once

// Each group of helper tests is its own QtTest class; tst_helpers.cpp runs them all.
int runConnectionNotifierTests(int argc, char **argv);
int runFileUtilitiesTests(int argc, char **argv);
int runTextHelperTests(int argc, char **argv);
int runNumericHelpersTests(int argc, char **argv);
