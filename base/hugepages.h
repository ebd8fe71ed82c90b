#pragma once

#include <cstddef>

// Asks the system to back a large buffer with huge pages where it can
// (transparent huge pages on Linux): fewer page faults and TLB misses when a
// text of several MB is filled and read. A no-op elsewhere and for small
// buffers; the pages wholly inside [data, data + size) are advised.
void AdviseHugePages(void *data, std::size_t size);
