// The process's malloc_trim: the allocator is tcmalloc, whose free memory the C library's function
// of this name cannot reach. The analysis service layer calls it after deleting an algorithm
// instance; the platform libraries in the process may call it too.
#include <malloc.h>

#ifdef KV_WITH_TCMALLOC
#include <gperftools/malloc_extension.h>
#endif

extern "C" int malloc_trim(size_t) __THROW {
#ifdef KV_WITH_TCMALLOC
    MallocExtension::instance()->ReleaseFreeMemory();
#endif
    malloc_stats();
    return 0;
}
