// The process's page heap for the duration of a scope: threads and message
// deliveries enter the runtime only while a page heap exists.
#pragma once

#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <cassert>

class PageHeapScope {
public:
    PageHeapScope()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        m_created = Krgc::GCHeap::initInstance(config);
        assert(m_created);
    }
    ~PageHeapScope()
    {
        if (m_created && Krgc::GCHeap::instance())
            Krgc::GCHeap::destroyInstance();
    }
    PageHeapScope(const PageHeapScope&) = delete;
    PageHeapScope& operator=(const PageHeapScope&) = delete;

    Krgc::GCHeap* heap() const { return Krgc::GCHeap::instance(); }

private:
    bool m_created;
};
