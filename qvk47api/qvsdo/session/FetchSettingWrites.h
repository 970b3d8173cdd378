// The writes a fetch's own settings take (FetchParameterAttributes, a
// channel's fetch selection: no strategy runs on them) and the fetch rules
// computed from them. A fetch through the plug-in writes such settings for
// its own use and puts them back, so a parent whose threads only fetch makes
// them all the time. Each is a few stores and a mark of the rule graph, and
// the rules run again wherever they are flagged: a child forked while a
// thread it lacks was inside one puts back what that write found, flags
// every fetch rule again and keeps the session, where any other write
// leaves it refused as half changed.
#pragma once

#include <atomic>
#include <cstdint>

#include "atat/Session.h"
#include "midt/AttributeWrapper.h"

namespace qvsdo {

class ScopeSessionAttributes;

/// One per session, written only by the holder of the session's mutex.
class FetchSettingWrites {
public:
    /// ATTRIBUTES are the session's, read only in a forked child.
    explicit FetchSettingWrites(ScopeSessionAttributes* attributes) noexcept
        : attributes(attributes) {}
    FetchSettingWrites(const FetchSettingWrites&) = delete;
    FetchSettingWrites& operator=(const FetchSettingWrites&) = delete;

    /// Holds a write of a fetch setting of type T for its scope: what the
    /// attribute held before is kept, then the write is marked.
    template <class T> class Write {
    public:
        Write(FetchSettingWrites& writes, midt::internal::AttributeWrapper<T>& attribute) noexcept
            : held(writes.keep(attribute)) {}

    private:
        atat::HeldChange held;
    };

    /// Holds a run of the fetch rules for its scope.
    class RulesRun {
    public:
        explicit RulesRun(FetchSettingWrites& writes) noexcept : held(&writes.rulesRunning) {}

    private:
        atat::HeldChange held;
    };

    /// In a forked child, under the mutex taken over from a thread that was
    /// inside such a write or run: the attribute gets back what the write
    /// found, and every fetch rule is flagged to run again at the next fetch.
    void undoWhatVanishedWritesLeft() noexcept;

private:
    template <class T>
    std::atomic<bool>* keep(midt::internal::AttributeWrapper<T>& attribute) noexcept {
        const auto saved = attribute.save();
        kept.attribute = &attribute;
        kept.desired = static_cast<std::int64_t>(saved.desired);
        kept.coerced = static_cast<std::int64_t>(saved.coerced);
        kept.author = saved.author;
        kept.putBack = &putBack<T>;
        // What was kept is in place before the write is marked.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return &writing;
    }

    struct Kept {
        void* attribute = nullptr;
        std::int64_t desired = 0;
        std::int64_t coerced = 0;
        std::int32_t author = 0;
        void (*putBack)(const Kept&) noexcept = nullptr;
    };

    template <class T> static void putBack(const Kept& kept) noexcept {
        auto* attribute = static_cast<midt::internal::AttributeWrapper<T>*>(kept.attribute);
        attribute->restore(
            {static_cast<T>(kept.desired), static_cast<T>(kept.coerced), kept.author});
    }

    ScopeSessionAttributes* attributes;
    std::atomic<bool> writing{false};
    std::atomic<bool> rulesRunning{false};
    Kept kept;
};

} // namespace qvsdo
