/*
 * Keeps finished programs in chained buckets and owns them from insertion until the table is
 * emptied. Insertion, lookup and rehashing all reach a bucket through the same hash and mask, so a
 * key must hash alike whether a caller brings it or it is rebuilt from a stored node. Emptying
 * takes two passes: the programs are deleted through the visitor first, then the nodes that
 * pointed to them.
 */
#include "render/gpu/renderer/ShaderCache.h"

#include "render/gpu/shaders/IShader.h"

#include <algorithm>

namespace shaders {

void ShaderCacheHelper::Killer::operator()(IShader*& program, const Key&) const {
    delete program;
    // The argument is a reference into the node, so clearing it leaves no node pointing at a
    // deleted program.
    program = nullptr;
}

uint32_t ShaderCacheHelper::hash(const Key& key) {
    uint32_t h = key.kind ^ key.features ^ key.owner;
    if (key.extra) {
        for (int32_t j = 0; j < key.extra->count; ++j) {
            const uint32_t e = key.extra->items[j];
            const uint32_t shift = static_cast<uint32_t>(j) & 15;
            h ^= (e >> shift) ^ (e << shift);
        }
    }
    return h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24);
}

PHashForAll::PHashForAll() : m_buckets(kInitialBuckets, nullptr) {}

PHashForAll::~PHashForAll() { empty(); }

bool PHashForAll::matches(const Node& node, const ShaderCacheHelper::Key& key) {
    if (node.kind != key.kind || node.features != key.features || node.owner != key.owner) {
        return false;
    }
    if (!node.extra.items) {
        return true;
    }
    if (!key.extra || key.extra->count != node.extra.count) {
        return false;
    }
    return std::equal(node.extra.items, node.extra.items + node.extra.count, key.extra->items);
}

IShader* PHashForAll::find(const ShaderCacheHelper::Key& key, bool withoutExtra) const {
    for (const Node* node = m_buckets[bucketOf(ShaderCacheHelper::hash(key))]; node; node = node->next) {
        if (matches(*node, key) && (!withoutExtra || !node->extra.items)) {
            return node->program;
        }
    }
    return nullptr;
}

void PHashForAll::insert(const ShaderCacheHelper::Key& key, IShader* program) {
    if (!program) {
        return;
    }
    // With 16 buckets the ninth insertion finds 8 programs, 8 >= 16 / 2, and the table grows to 32
    // first.
    if (m_count >= bucketCount() / 2) {
        std::vector<Node*> old(m_buckets.size() * 2, nullptr);
        old.swap(m_buckets);
        for (Node* head : old) {
            for (Node* node = head; node;) {
                Node* next = node->next;
                ShaderCacheHelper::Key k{node->kind, node->features, node->owner,
                                         node->extra.items ? &node->extra : nullptr};
                // The mask depends on the table size, so buckets are worked out again after the
                // swap. Nodes are relinked, not copied.
                Node*& bucket = m_buckets[bucketOf(ShaderCacheHelper::hash(k))];
                node->next = bucket;
                bucket = node;
                node = next;
            }
        }
    }
    auto* node = new Node{program, key.kind, key.features, key.owner, {}, nullptr};
    // An empty list is stored as no list: items stays null, which is what the lookup tests.
    if (key.extra && key.extra->count > 0) {
        node->extra.capacity = std::max(16, key.extra->count);
        node->extra.count = key.extra->count;
        node->extra.items = new uint32_t[static_cast<size_t>(node->extra.capacity)];
        std::copy_n(key.extra->items, key.extra->count, node->extra.items);
    }
    Node*& bucket = m_buckets[bucketOf(ShaderCacheHelper::hash(key))];
    node->next = bucket;
    bucket = node;
    ++m_count;
}

void PHashForAll::empty() {
    forAll(ShaderCacheHelper::Killer());
    freeNodes();
    m_buckets.assign(kInitialBuckets, nullptr);
    m_count = 0;
}

void PHashForAll::freeNodes() {
    for (Node*& head : m_buckets) {
        while (Node* node = head) {
            // The head moves on before its node is deleted, so each bucket ends null.
            head = node->next;
            delete[] node->extra.items;
            delete node;
        }
    }
}

}  // namespace shaders
