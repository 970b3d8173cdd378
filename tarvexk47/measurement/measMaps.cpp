/*
 * Stores pointers to measurement objects under integer keys, in a fixed open-addressed table and
 * in chained buckets. Neither map owns the objects: clearing or destroying one frees just its
 * slots or nodes. init has to come before insert, and a lookup that finds nothing gives the
 * default object set there, which is null until then.
 */
#include "measurement/measMaps.h"

#include <new>

#include "measurement/measCodes.h"

measProbeMap::~measProbeMap() { delete[] slots_; }

std::uint32_t measProbeMap::init(std::uint32_t slots, baseMeas* defaultObject) {
    delete[] slots_;
    slots_ = nullptr;
    count_ = 0;
    default_ = defaultObject;
    if (slots == 0) return measCode::kSuccess;
    slots_ = new (std::nothrow) Slot[slots]();
    if (slots_ == nullptr) return measCode::kOutOfMemory;
    count_ = slots;
    return measCode::kSuccess;
}

std::uint32_t measProbeMap::insert(std::uint32_t id, baseMeas* object) {
    if (count_ == 0) return 3;
    // Widened to 64 bits so that the largest id does not wrap to 0 when one is added. With 100
    // slots, id 4000 starts at slot 4001 % 100 = 1.
    std::uint32_t slot = static_cast<std::uint32_t>((std::uint64_t{id} + 1) % count_);
    for (std::uint32_t probe = 0; probe < count_; ++probe) {
        if (slots_[slot].object == nullptr) {
            slots_[slot] = {id, object};
            return measCode::kSuccess;
        }
        slot = slot + 1 == count_ ? 0 : slot + 1;
    }
    return 2;
}

baseMeas* measProbeMap::find(std::uint32_t id) const {
    if (count_ == 0) return default_;
    std::uint32_t slot = static_cast<std::uint32_t>((std::uint64_t{id} + 1) % count_);
    for (std::uint32_t probe = 0; probe < count_; ++probe) {
        // An empty slot does not end the search, so a miss looks at all count_ slots. Of two
        // entries with the same id, the one filed first is found.
        if (slots_[slot].object != nullptr && slots_[slot].id == id) return slots_[slot].object;
        slot = slot + 1 == count_ ? 0 : slot + 1;
    }
    return default_;
}

measChainMap::~measChainMap() {
    clear();
    delete[] buckets_;
}

std::uint32_t measChainMap::init(std::uint32_t buckets, baseMeas* defaultObject) {
    clear();
    delete[] buckets_;
    buckets_ = nullptr;
    bucketCount_ = 0;
    default_ = defaultObject;
    if (buckets == 0) return measCode::kSuccess;
    buckets_ = new (std::nothrow) Node*[buckets]();
    if (buckets_ == nullptr) return 1;
    bucketCount_ = buckets;
    return measCode::kSuccess;
}

std::uint32_t measChainMap::insert(std::int32_t key, baseMeas* object) {
    if (bucketCount_ == 0) return 1;
    Node*& head = buckets_[bucketOf(key)];
    Node* node = new (std::nothrow) Node{key, object, head};
    if (node == nullptr) return measCode::kOutOfMemory;
    head = node;
    return measCode::kSuccess;
}

baseMeas* measChainMap::find(std::int32_t key) const {
    if (bucketCount_ == 0) return default_;
    for (const Node* n = buckets_[bucketOf(key)]; n != nullptr; n = n->next)
        if (n->key == key) return n->object;
    return default_;
}

void measChainMap::erase(std::int32_t key) {
    if (bucketCount_ == 0) return;
    // at points to the link that leads to the node, so the bucket head and a later node are
    // unlinked the same way.
    for (Node** at = &buckets_[bucketOf(key)]; *at != nullptr; at = &(*at)->next) {
        if ((*at)->key == key) {
            Node* node = *at;
            *at = node->next;
            delete node;
            return;
        }
    }
}

void measChainMap::clear() {
    for (std::uint32_t b = 0; b < bucketCount_; ++b) {
        Node* n = buckets_[b];
        while (n != nullptr) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        // Emptied so that a second clear, such as the destructor's, meets no freed node.
        buckets_[b] = nullptr;
    }
}
