// Faults of the file system for end-to-end runs of the real host, preloaded (LD_PRELOAD) and
// chosen by environment variables:
//   VELMARIS_FAULT_FSYNC_DIR=<errno>           fsync of a folder fails with that error number
//   VELMARIS_FAULT_DENY_CREATE=<text>          creating a file whose path ends in text: EACCES
//   VELMARIS_FAULT_KILL_AFTER_RENAME=<n>:<text> the process kills itself (SIGKILL) right after the
//                                              n-th rename whose new path contains text
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F> F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool EndsWith(const char* text, const char* end)
{
    const size_t a = std::strlen(text);
    const size_t b = std::strlen(end);
    return a >= b && std::strcmp(text + a - b, end) == 0;
}

bool CreationDenied(const char* path, int flags)
{
    const char* denied = std::getenv("VELMARIS_FAULT_DENY_CREATE");
    return denied && *denied && (flags & O_CREAT) && path && EndsWith(path, denied);
}

std::atomic<int> g_renames{0};

void AfterRename(int result, const char* newPath)
{
    const char* spec = std::getenv("VELMARIS_FAULT_KILL_AFTER_RENAME");
    if (result != 0 || !spec || !newPath)
        return;
    const char* colon = std::strchr(spec, ':');
    if (!colon || !std::strstr(newPath, colon + 1))
        return;
    if (++g_renames == std::atoi(spec))
        ::kill(::getpid(), SIGKILL);
}

// Sets errno when the creation is denied.
bool Denied(const char* path, int flags)
{
    if (!CreationDenied(path, flags))
        return false;
    errno = EACCES;
    return true;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    const char* error = std::getenv("VELMARIS_FAULT_FSYNC_DIR");
    struct stat st;
    if (error && *error && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = std::atoi(error);
        return -1;
    }
    return Next<int (*)(int)>("fsync")(fd);
}

// The mode argument is there only when a file may be made.
#define VELMARIS_MODE(flags)                                                                                 \
    mode_t mode = 0;                                                                                         \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                   \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                  \
        va_end(arguments);                                                                                   \
    }

int open(const char* path, int flags, ...)
{
    VELMARIS_MODE(flags)
    return Denied(path, flags) ? -1 : Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    VELMARIS_MODE(flags)
    return Denied(path, flags) ? -1 : Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    VELMARIS_MODE(flags)
    return Denied(path, flags)
               ? -1
               : Next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    VELMARIS_MODE(flags)
    return Denied(path, flags)
               ? -1
               : Next<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

int rename(const char* from, const char* to)
{
    const int result = Next<int (*)(const char*, const char*)>("rename")(from, to);
    AfterRename(result, to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    const int result =
        Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
    AfterRename(result, to);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    const int result = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        fromDir, from, toDir, to, flags);
    AfterRename(result, to);
    return result;
}
}
