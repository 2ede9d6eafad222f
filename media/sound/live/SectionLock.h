// Holds a critical section for a scope.
#pragma once

#include "vm/gc/PlatformCriticalSection.h"

struct SectionLock {
    explicit SectionLock(PlatformCriticalSection& section) : section(section) { section.enter(); }
    ~SectionLock() { section.leave(); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;
    PlatformCriticalSection& section;
};
