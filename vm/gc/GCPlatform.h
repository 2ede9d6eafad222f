// What the collector needs of the operating system: page size, address-space
// reservation and commitment, the process's private memory, thread-local keys,
// the trace output and a call that spills the registers onto the stack.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace Krgc {

// The system page size, recorded before any heap exists (4096 when the system
// gives none).
size_t vmPageSize();

// Resident private pages of the process, counted in system pages.
size_t privatePageCount();

// Maps bytes of address space without access. With a requested address, a
// mapping that lands elsewhere is released and the result is null; null also
// when the system refuses.
void* reserveAddressSpace(void* address, size_t bytes);
// Gives a reservation (and whatever was committed in it) back to the system.
bool releaseAddressSpace(void* address, size_t bytes);
// Makes reserved pages readable and writable. Pages that were never written
// since they were reserved, reset or decommitted read as zero.
bool commitMemory(void* address, size_t bytes);
// Gives the pages of a committed range back to the system: they read as zero
// when next touched. The range stays mapped as it was, so that neither this
// nor the next commit changes the mapping (which would cost every processor
// that runs the process a flush of its address translations).
bool decommitMemory(void* address, size_t bytes);
// Drops the contents of a range and makes it inaccessible again while keeping
// it reserved (a range going back to the arena).
bool resetMemory(void* address, size_t bytes);

// Marks a range whose contents nobody may read or write (free or decommitted
// pages) and a range that is in use again, for the address sanitizer; no-ops
// in other builds.
void poisonMemory(const void* address, size_t bytes);
void unpoisonMemory(const void* address, size_t bytes);

using ThreadKey = pthread_key_t;
// Creates a key without destructor; false when the system refuses.
bool threadKeyCreate(ThreadKey* key);
void* threadLocalGet(ThreadKey key);
bool threadLocalSet(ThreadKey key, void* value);
void threadLocalDelete(ThreadKey key);

// printf-style output on the standard output, formatted into a buffer of
// kTraceBufferSize bytes (longer texts are cut).
void tracePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Spills the callee-saved registers into this call's frame, then calls fn with
// an 8-byte-aligned address inside that frame, so that a conservative scan of
// the stack from that address upward also sees every value held in a register.
using StackScanFunction = void (*)(void* stackAddress, void* argument);
void callWithRegistersSaved(StackScanFunction fn, void* argument);

// The highest address of the calling thread's stack (its base: the stack
// grows down from it). Looked up once per thread.
void* currentThreadStackBase();

}  // namespace Krgc
