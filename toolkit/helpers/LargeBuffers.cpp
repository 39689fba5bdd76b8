/*
 * Trims a buffer to whole 2 MiB pages and passes them to Linux as a hint; on other systems it does
 * nothing.
 */
#include "toolkit/helpers/LargeBuffers.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

void askForHugePages(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    // Start rounds up, end down: 5 MiB from address 1 MiB gives 2 to 6 MiB.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}
