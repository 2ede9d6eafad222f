// The renderer's program cache: programs keyed by their family, feature
// bits, the renderer that made them and optional extra words, in a table of
// chained buckets whose count is a power of two (16 when empty) and that
// doubles before it is more than half full.
#pragma once

#include <cstdint>
#include <vector>

namespace shaders {

class IShader;

struct ShaderCacheHelper {
    // Further key words: a growable array.
    struct ExtraWords {
        uint32_t* items = nullptr;
        int32_t capacity = 0;
        int32_t count = 0;
    };

    struct Key {
        // Fill programs: (fill kind + 1) x 65536; 0x1000000 textured copy;
        // 0x2000000 glyph text.
        uint32_t kind = 0;
        uint32_t features = 0;
        // The serial of the renderer that made the program.
        uint32_t owner = 0;
        const ExtraWords* extra = nullptr;
    };

    // Deletes the program of every node it visits.
    struct Killer {
        void operator()(IShader*& program, const Key&) const;
    };

    static uint32_t hash(const Key& key);
};

// The chained table. Nodes own a copy of their key's extra words.
class PHashForAll {
public:
    static constexpr int32_t kInitialBuckets = 16;

    PHashForAll();
    ~PHashForAll();
    PHashForAll(const PHashForAll&) = delete;
    PHashForAll& operator=(const PHashForAll&) = delete;

    // The program of the first matching node; null on a miss (a node whose
    // program is null counts as one). withoutExtra: only nodes without
    // extra words match.
    IShader* find(const ShaderCacheHelper::Key& key, bool withoutExtra = false) const;
    // Adds a built program (null: nothing), doubling the table first when it
    // is at least half full.
    void insert(const ShaderCacheHelper::Key& key, IShader* program);
    // Visits every node, bucket by bucket from 0 and each chain from its
    // head.
    template <typename Visitor>
    void forAll(Visitor visitor) {
        for (Node* head : m_buckets) {
            for (Node* node = head; node; node = node->next) {
                ShaderCacheHelper::Key key{node->kind, node->features, node->owner,
                                           node->extra.items ? &node->extra : nullptr};
                visitor(node->program, key);
            }
        }
    }
    // Deletes every program (Killer) and node; 16 empty buckets remain.
    void empty();

    int32_t bucketCount() const { return static_cast<int32_t>(m_buckets.size()); }
    int32_t count() const { return m_count; }

private:
    struct Node {
        IShader* program;
        uint32_t kind;
        uint32_t features;
        uint32_t owner;
        ShaderCacheHelper::ExtraWords extra;
        Node* next;
    };
    static bool matches(const Node& node, const ShaderCacheHelper::Key& key);
    uint32_t bucketOf(uint32_t hash) const {
        return (hash ^ (hash >> 4)) & static_cast<uint32_t>(m_buckets.size() - 1);
    }
    void freeNodes();

    std::vector<Node*> m_buckets;
    int32_t m_count = 0;
};

}  // namespace shaders
