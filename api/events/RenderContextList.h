// The security contexts that added "render" listeners to a dispatcher while
// it had no display list to register them with: kept in order, each once,
// until the dispatcher enters a display list.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

class SecurityContext;

namespace tolvane {

class RenderContextList final : public Krgc::GCFinalizedObject {
public:
    static RenderContextList* create(Krgc::GC* gc);
    ~RenderContextList() override;

    uint32_t count() const { return m_count; }
    SecurityContext* at(uint32_t index) const { return index < m_count ? m_items[index] : nullptr; }
    // The index of the context, -1 when absent; a null list has none.
    static int32_t indexOf(const RenderContextList* list, const SecurityContext* context);
    // Appends the context unless it is there already.
    void add(SecurityContext* context);
    // Removes the context when present; later ones move down.
    void remove(const SecurityContext* context);

private:
    explicit RenderContextList(Krgc::GC* gc) : m_collector(gc) {}
    void reallocate(uint64_t capacity);

    SecurityContext** m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Krgc::GC* m_collector;
};

}  // namespace tolvane
