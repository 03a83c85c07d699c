// Preloaded into the engine: statx never reports STATX_ATTR_MOUNT_ROOT, as
// on kernels before 5.8, so that only the mount id (or the device) can tell
// a mount point inside a bundle.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

int statx (int dir, const char* path, int flags, unsigned int mask, struct statx* st)
{
    static int (*real) (int, const char*, int, unsigned int, struct statx*);

    if (real == 0)
        real = (int (*) (int, const char*, int, unsigned int, struct statx*)) dlsym (RTLD_NEXT, "statx");

    const int result = real (dir, path, flags, mask, st);

    if (result == 0)
    {
        st->stx_attributes_mask &= ~(__u64) STATX_ATTR_MOUNT_ROOT;
        st->stx_attributes &= ~(__u64) STATX_ATTR_MOUNT_ROOT;
    }

    return result;
}
