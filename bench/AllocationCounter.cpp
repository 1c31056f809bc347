// A preloaded library that counts heap allocations per thread.
//
// Every malloc-family call is counted for the thread that makes it; each
// thread started with pthread_create also notes the CPU time it used, so
// that a reader can tell the busy thread (a window's) from the idle ones.
// At exit it writes to the file named by CURVES_ALLOC_REPORT a first line
// "peak KB", the process's VmHWM, then one line per thread: "allocations
// cpu-nanoseconds".  (The parent cannot learn the peak from wait4: a child
// started with posix_spawn shares the parent's memory until it execs, and
// the kernel carries that high-water mark over into the child's ru_maxrss.)
//
// It forwards to glibc's own entry points, so counting never allocates and
// never recurses.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// glibc's own allocator, under its own reserved names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

struct Slot {
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> cpu_ns{0};
};

constexpr int kSlots = 1024;
Slot slots[kSlots];
Slot overflow;
std::atomic<int> used{0};

// Initial-exec TLS: reading it never calls into the dynamic loader, which
// could allocate.
__attribute__((tls_model("initial-exec"))) thread_local Slot* mine = nullptr;

Slot& Mine()
{
    if (mine == nullptr) {
        const int n = used.fetch_add(1, std::memory_order_relaxed);
        mine = n < kSlots ? &slots[n] : &overflow;
    }
    return *mine;
}

void Count() { Mine().allocations.fetch_add(1, std::memory_order_relaxed); }

void NoteCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    Mine().cpu_ns.store(uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec), std::memory_order_relaxed);
}

struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* Trampoline(void* p)
{
    const Start start = *static_cast<Start*>(p);
    __libc_free(p);
    void* result = start.routine(start.argument);
    NoteCpu();
    return result;
}

__attribute__((destructor)) void Report()
{
    NoteCpu();  // the main thread
    const char* path = std::getenv("CURVES_ALLOC_REPORT");
    if (path == nullptr)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char status[4096];
    long peak_kb = -1;
    if (const int in = open("/proc/self/status", O_RDONLY | O_CLOEXEC); in >= 0) {
        const ssize_t n = read(in, status, sizeof status - 1);
        close(in);
        status[n > 0 ? n : 0] = 0;
        if (const char* at = std::strstr(status, "VmHWM:"))
            peak_kb = std::strtol(at + 6, nullptr, 10);
    }
    char head[64];
    const int head_len = std::snprintf(head, sizeof head, "peak %ld\n", peak_kb);
    [[maybe_unused]] ssize_t h = write(fd, head, size_t(head_len));
    const int n = std::min(used.load(), kSlots);
    for (int i = 0; i < n; ++i) {
        char line[64];
        const int len = std::snprintf(line, sizeof line, "%llu %llu\n", (unsigned long long)slots[i].allocations.load(),
                                      (unsigned long long)slots[i].cpu_ns.load());
        [[maybe_unused]] ssize_t w = write(fd, line, size_t(len));
    }
    close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    Count();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Count();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size)
{
    Count();
    return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    auto* start = static_cast<Start*>(__libc_malloc(sizeof(Start)));
    if (start == nullptr)
        return EAGAIN;
    *start = {routine, argument};
    const int result = real(thread, attr, Trampoline, start);
    if (result != 0)
        __libc_free(start);
    return result;
}

}  // extern "C"
