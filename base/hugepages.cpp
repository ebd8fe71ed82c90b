#include "base/hugepages.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

void AdviseHugePages(void *data, std::size_t size)
{
#if defined(Q_OS_UNIX) && defined(MADV_HUGEPAGE)
    constexpr std::size_t Worthwhile = std::size_t(2) << 20;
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
