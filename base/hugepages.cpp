#include "base/hugepages.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <limits>

#if defined(Q_OS_LINUX) && !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif

namespace {

// Buffers smaller than a huge page gain nothing from the advice.
constexpr std::size_t Worthwhile = HugePageBytes;

} // namespace

std::size_t HugePageRoom(std::size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::size_t header = 64;
    if (bytes < Worthwhile || bytes > std::numeric_limits<std::size_t>::max() / 2)
        return bytes;
    return (bytes + header + HugePageBytes - 1) / HugePageBytes * HugePageBytes - header;
#else
    return bytes;
#endif
}

void AdviseHugePages(void *data, std::size_t size)
{
#if defined(Q_OS_UNIX) && defined(MADV_HUGEPAGE)
    if (!data || size < Worthwhile)
        return;
    // The whole pages the buffer touches: a huge page is only given where
    // the advice covers all of it, and a large allocation starts on a huge
    // page's boundary a few bytes before the buffer itself. Advising the
    // neighbours sharing the first or last page changes nothing for them.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
    if (end > begin) {
        // Only advice: when the kernel says no, the buffer works as before.
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void PrepareHugePages(void *data, std::size_t size)
{
    AdviseHugePages(data, size);
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (!data || size < Worthwhile)
        return;
    // Only a huge page wholly inside the buffer's own pages: the one the
    // buffer starts in, when its mapping starts there too (see HugePageRoom).
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const auto first = start & ~std::uintptr_t(HugePageBytes - 1);
    if (first == (start & ~(page - 1)) && first + HugePageBytes <= start + size) {
        // Only advice too: where it fails, small pages fill it as before.
        madvise(reinterpret_cast<void *>(first), HugePageBytes, MADV_COLLAPSE);
    }
#endif
}
