#include "vm/gc/GCPlatform.h"

#include "vm/gc/GCLayout.h"

#include <pthread.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Krgc {

namespace {

size_t querySystemPageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : kBlockSize;
}

// Recorded by a static initialiser so that it is known before any heap exists.
const size_t s_vmPageSize = querySystemPageSize();

// Reads "Private_Clean:" and "Private_Dirty:" (in kB) of the process summary.
size_t readPrivateKilobytes()
{
    FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file)
        return 0;
    size_t total = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line, "Private_Clean: %llu kB", &kilobytes) == 1
            || std::sscanf(line, "Private_Dirty: %llu kB", &kilobytes) == 1)
            total += static_cast<size_t>(kilobytes);
    }
    std::fclose(file);
    return total;
}

}  // namespace

size_t vmPageSize()
{
    return s_vmPageSize == 0 ? querySystemPageSize() : s_vmPageSize;
}

size_t privatePageCount()
{
    return readPrivateKilobytes() * 1024 / vmPageSize();
}

void* reserveAddressSpace(void* address, size_t bytes)
{
    void* result = mmap(address, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (result == MAP_FAILED)
        return nullptr;
    if (address && result != address) {
        munmap(result, bytes);
        return nullptr;
    }
    return result;
}

bool releaseAddressSpace(void* address, size_t bytes)
{
    // Freed pages are poisoned for the sanitizer; the range leaves the heap
    // here, and the system may map it again for anything (a thread's stack),
    // so it must not stay poisoned.
    unpoisonMemory(address, bytes);
    return munmap(address, bytes) == 0;
}

bool commitMemory(void* address, size_t bytes)
{
    return mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0;
}

bool decommitMemory(void* address, size_t bytes)
{
    return madvise(address, bytes, MADV_DONTNEED) == 0;
}

bool resetMemory(void* address, size_t bytes)
{
    // A fresh inaccessible mapping over the range frees the pages and their
    // commit charge at once; committing them again yields zero-filled pages.
    void* result = mmap(address, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return result == address;
}

void poisonMemory(const void* address, size_t bytes)
{
    ASAN_POISON_MEMORY_REGION(address, bytes);
    (void)address;
    (void)bytes;
}

void unpoisonMemory(const void* address, size_t bytes)
{
    ASAN_UNPOISON_MEMORY_REGION(address, bytes);
    (void)address;
    (void)bytes;
}

bool threadKeyCreate(ThreadKey* key)
{
    return pthread_key_create(key, nullptr) == 0;
}

void* threadLocalGet(ThreadKey key)
{
    return pthread_getspecific(key);
}

bool threadLocalSet(ThreadKey key, void* value)
{
    return pthread_setspecific(key, value) == 0;
}

void threadLocalDelete(ThreadKey key)
{
    pthread_key_delete(key);
}

void tracePrint(const char* format, ...)
{
    char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::printf("%s", buffer);
}

__attribute__((noinline)) void callWithRegistersSaved(StackScanFunction fn, void* argument)
{
    // Forces every callee-saved register into this frame.
    __builtin_unwind_init();
    void* volatile marker = nullptr;
    auto address = reinterpret_cast<uintptr_t>(&marker) & ~uintptr_t{7};
    fn(reinterpret_cast<void*>(address), argument);
    // Keeps the call from becoming a tail call that would drop this frame.
    asm volatile("" ::: "memory");
}

void* currentThreadStackBase()
{
    thread_local void* base = nullptr;
    if (base)
        return base;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0)
        base = static_cast<char*>(lowest) + size;
    pthread_attr_destroy(&attributes);
    return base;
}

}  // namespace Krgc
