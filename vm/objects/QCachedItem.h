// The link through which a lookup cache chains the derived tables it keeps
// alive (Traits bindings, Traits metadata, method signatures): each of them
// derives from this class, and the base lies at the start of its collected
// object. An item belongs to at most one cache at a time.
#pragma once

namespace tolvane {

class QCachedItem {
public:
    QCachedItem() = default;
    QCachedItem(const QCachedItem&) = delete;
    QCachedItem& operator=(const QCachedItem&) = delete;

    // The next older item of the cache; null when the item is in none or is
    // the oldest.
    QCachedItem* cacheLink() const { return m_next; }

private:
    friend class QCache;

    QCachedItem* m_next = nullptr;
};

}  // namespace tolvane
