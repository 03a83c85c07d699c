// Preloaded into the engine: the process stops itself (SIGSTOP) right before
// its first renameat2 with RENAME_EXCHANGE, so that a test can change the
// disk at that moment and let it go on with SIGCONT. The call itself then
// runs as it would have.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>

int renameat2 (int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static int (*real) (int, const char*, int, const char*, unsigned int);
    static int stopped;

    if (real == 0)
        real = (int (*) (int, const char*, int, const char*, unsigned int)) dlsym (RTLD_NEXT, "renameat2");

    if ((flags & RENAME_EXCHANGE) != 0 && ! stopped)
    {
        stopped = 1;
        raise (SIGSTOP);
    }

    return real (fromDir, from, toDir, to, flags);
}
