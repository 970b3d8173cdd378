// The two maps of the measurement library: the registry's table from measurement id to
// object (open addressing) and the chained map from role key to object that holds the
// dependencies of a measurement and the registry's processing steps.
#pragma once

#include <cstdint>

class baseMeas;

/// n slots {id, object}; an id is filed at the first empty slot from (id + 1) mod n on.
class measProbeMap {
public:
    measProbeMap() = default;
    measProbeMap(const measProbeMap&) = delete;
    measProbeMap& operator=(const measProbeMap&) = delete;
    ~measProbeMap();

    /// Makes `slots` empty slots; returns 0, or 4 without memory (then no slots).
    std::uint32_t init(std::uint32_t slots, baseMeas* defaultObject);
    /// Files the object: 0, 3 without slots, 2 when every slot is taken (nothing changes).
    std::uint32_t insert(std::uint32_t id, baseMeas* object);
    /// The object filed under id, else the default object.
    baseMeas* find(std::uint32_t id) const;
    /// The object in slot i (null for an empty slot), the default object for i >= size.
    baseMeas* getAt(std::uint32_t i) const { return i < count_ ? slots_[i].object : default_; }
    std::uint32_t size() const { return count_; }
    baseMeas* defaultObject() const { return default_; }

private:
    struct Slot {
        std::uint32_t id;
        baseMeas* object;
    };
    Slot* slots_ = nullptr;
    std::uint32_t count_ = 0;
    baseMeas* default_ = nullptr;
};

/// Buckets of singly linked nodes {key, object}; the newest node of a key wins.
class measChainMap {
public:
    measChainMap() = default;
    measChainMap(const measChainMap&) = delete;
    measChainMap& operator=(const measChainMap&) = delete;
    ~measChainMap();

    /// Makes `buckets` empty buckets (0 allowed); returns 0, or 1 without memory.
    std::uint32_t init(std::uint32_t buckets, baseMeas* defaultObject);
    /// Pushes {key, object} on its bucket: 0, 1 without buckets, 4 without memory.
    std::uint32_t insert(std::int32_t key, baseMeas* object);
    /// The newest object under key, else the default object.
    baseMeas* find(std::int32_t key) const;
    /// Frees the newest node under key, if there is one.
    void erase(std::int32_t key);
    /// Frees every node; the buckets stay.
    void clear();

private:
    struct Node {
        std::int32_t key;
        baseMeas* object;
        Node* next;
    };
    std::uint32_t bucketOf(std::int32_t key) const {
        return static_cast<std::uint32_t>(key) % bucketCount_;
    }
    Node** buckets_ = nullptr;
    std::uint32_t bucketCount_ = 0;
    baseMeas* default_ = nullptr;
};
