// Leak-sanitizer suppressions for a test executable that shows widgets: add this file to its
// SOURCES.
//
// Qt's offscreen platform never frees its screen (and the objects and connections hanging from
// it). Qt is built without frame pointers, so these allocations show only Qt's own frames, and
// only those frames are suppressed: an object the program leaks is still reported where the
// program allocated it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QObjectPrivate::addConnection\n"
           "leak:QObject::QObject\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}
#endif
