#pragma once

#include <cstddef>

// Asks the system to back a large buffer with huge pages where it can
// (transparent huge pages on Linux): fewer page faults and TLB misses when a
// text of several MB is filled and read. A no-op elsewhere and for small
// buffers; the pages wholly inside [data, data + size) are advised.
void AdviseHugePages(void *data, std::size_t size);

// AdviseHugePages for a buffer just allocated and not filled yet. The
// allocator has written its header into the buffer's first page, so the
// kernel would fill the rest of the first huge page with small ones: that
// huge page is made at once instead, where the system can (Linux 6.1 on).
void PrepareHugePages(void *data, std::size_t size);

// The size of a huge page where the system has them.
inline constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

// The room to ask for when a buffer of at least bytes is wanted and will be
// advised for huge pages: whole huge pages less a few bytes, which the
// allocator's own header fits in. A large allocation of that size is
// mapped as whole huge pages, and the kernel places such a mapping on a
// huge page's boundary, so that every huge page of the buffer can be given;
// a mapping of any other size starts anywhere, and the parts before its
// first and after its last boundary are filled page by small page. Sizes
// too small to be worth it, and every size where there are no huge pages,
// come back as they are.
std::size_t HugePageRoom(std::size_t bytes);
