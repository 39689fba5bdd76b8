// Thread-sanitizer suppressions for a test executable: add this file to its SOURCES.
//
// Qt and glib are not built with the sanitizer, so the hand-overs inside them (QThread::wait and
// the end of a thread, the QTest watchdog, the event dispatcher's wake-up of another thread) are
// invisible to it and show up as races inside their own code. Only those frames are suppressed;
// races in the program's code are still reported.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition\n"
           "race:libQt5Test.so\n"
           "race:libglib-2.0.so\n";
}
#endif
