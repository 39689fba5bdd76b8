#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MiB pages inside [data, data + size) with huge pages, where
// it offers them. Large replies and copies are written into fresh memory page by page: with 2 MiB
// pages there are 512 times fewer page faults, which otherwise cost more than the writing itself.
// Call it before the memory is first written; a small buffer is left alone.
void askForHugePages(void *data, std::size_t size);
