// Thread-sanitizer options for the tests that drive Bluetooth and devices across threads.
//
// Work here crosses threads through Qt's queued calls, deleteLater and thread ends, which Qt
// (not built with the sanitizer) does under its own locks; the sanitizer would report the memory
// Qt allocates, copies and frees there as races. With ignore_noninstrumented_modules it no longer
// reports accesses made by Qt's own code; races in the program's code are still reported.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif
