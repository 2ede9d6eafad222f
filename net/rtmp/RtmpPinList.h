// RtmpPinList: the classic objects a service pass holds for its length, so
// that a connection, stream or group made or met during the pass keeps its
// objects whatever script does meanwhile. A root of the collector over its
// own array.
#pragma once

#include "vm/gc/GCRoot.h"

#include <cstddef>
#include <vector>

class ScriptObject;

class RtmpPinList : public Krgc::GCRoot {
public:
    explicit RtmpPinList(Krgc::GC* gc);
    ~RtmpPinList() noexcept(false) override = default;

    // Null is ignored.
    void pin(const void* object);
    size_t size() const { return m_objects.size(); }
    bool contains(const void* object) const;
    void clear();

private:
    std::vector<const void*> m_objects;
};
