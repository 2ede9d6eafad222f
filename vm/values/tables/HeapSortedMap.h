// A map kept sorted by key in two parallel lists, held as an object of its
// own on the collected heap: the verifier keys fixed-memory lists of words
// this way, the core player a list of integers beside a list of collector
// objects. Lookups are binary searches; an insertion moves the later pairs up.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>
#include <functional>

namespace tolvane {

template <class Key, class Value, class KeyList, class ValueList>
class HeapSortedMap final : public Krgc::GCFinalizedObject {
public:
    explicit HeapSortedMap(Krgc::GC* gc, uint32_t capacity = 0)
    {
        m_keys.init(gc, capacity);
        m_values.init(gc, capacity);
    }
    ~HeapSortedMap() override
    {
        m_keys.destroy();
        m_values.destroy();
    }

    uint32_t length() const { return m_keys.length(); }
    Key keyAt(uint32_t index) const { return m_keys.get(index); }
    Value valueAt(uint32_t index) const { return m_values.get(index); }

    // Stores the value of a key. A key present has its value replaced and
    // the old value is answered; a new key is inserted at its place in both
    // lists and the new value is answered.
    Value put(Key key, Value value)
    {
        const uint32_t index = lowerBound(key);
        if (index < length() && !std::less<Key>()(key, m_keys.get(index))) {
            const Value old = m_values.get(index);
            m_values.set(index, value);
            return old;
        }
        m_keys.insert(index, key);
        m_values.insert(index, value);
        return value;
    }

    bool get(Key key, Value& value) const
    {
        const uint32_t index = find(key);
        if (index == kNotFound)
            return false;
        value = m_values.get(index);
        return true;
    }
    bool contains(Key key) const { return find(key) != kNotFound; }

    // Removes a key; false when it is absent.
    bool remove(Key key)
    {
        const uint32_t index = find(key);
        if (index == kNotFound)
            return false;
        m_keys.removeAt(index);
        m_values.removeAt(index);
        return true;
    }

private:
    static constexpr uint32_t kNotFound = UINT32_MAX;

    // The first index whose key is not below key.
    uint32_t lowerBound(Key key) const
    {
        uint32_t low = 0;
        uint32_t high = length();
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (std::less<Key>()(m_keys.get(middle), key))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    uint32_t find(Key key) const
    {
        const uint32_t index = lowerBound(key);
        return index < length() && !std::less<Key>()(key, m_keys.get(index)) ? index : kNotFound;
    }

    KeyList m_keys;
    ValueList m_values;
};

}  // namespace tolvane
