// Thread-safe map from IVI session handles to shared session objects.
// Look-ups run in reader sections, changes in writer sections (see
// ReaderWriterSections.h); the map is searched outside the mutex. A pointer
// handed out keeps its object alive after the entry is removed.
#pragma once

#include <map>
#include <memory>
#include <new>

#include "IviEngine.h"
#include "miivi/session/ReaderWriterSections.h"
#include "support/exception.h"

namespace miivi {

template <class T> class SessionRegistryInterface {
public:
    virtual ~SessionRegistryInterface() = default;
    /// Inserts unless the key is present; an existing entry stays.
    virtual void add(ViSession key, std::shared_ptr<T> object) = 0;
    /// Erases the key's entry; a missing key is no error.
    virtual void remove(ViSession key) = 0;
    /// Like find; a missing key throws qverr::Exception 0xBFFA1190.
    virtual std::shared_ptr<T> getOrThrow(ViSession key) = 0;
    /// The key's object, or an empty pointer.
    virtual std::shared_ptr<T> find(ViSession key) = 0;
};

namespace registrydetail {
/// Throws 0xBFFA1190 for the registry's missing key.
[[noreturn]] void raiseInvalidSession();
} // namespace registrydetail

template <class T> class SessionRegistry final : public SessionRegistryInterface<T> {
public:
    /// Throws qverr::Exception when mutex or semaphore cannot be set up.
    SessionRegistry() = default;
    SessionRegistry(const SessionRegistry&) = delete;
    SessionRegistry& operator=(const SessionRegistry&) = delete;

    void add(ViSession key, std::shared_ptr<T> object) override {
        ReaderWriterSections::Writer writer(sections_);
        // A present key leaves the object with the caller's copy, released
        // outside the section.
        entries_.try_emplace(key, std::move(object));
    }

    void remove(ViSession key) override {
        std::shared_ptr<T> last;
        {
            ReaderWriterSections::Writer writer(sections_);
            auto it = entries_.find(key);
            if (it == entries_.end())
                return;
            last = std::move(it->second);
            entries_.erase(it);
        }
        // The object dies (when this was its last reference) outside the section.
    }

    std::shared_ptr<T> getOrThrow(ViSession key) override {
        std::shared_ptr<T> found;
        {
            ReaderWriterSections::Reader reader(sections_);
            found = find(key);
        }
        if (!found)
            registrydetail::raiseInvalidSession();
        return found;
    }

    std::shared_ptr<T> find(ViSession key) override {
        ReaderWriterSections::Reader reader(sections_);
        auto it = entries_.find(key);
        return it == entries_.end() ? std::shared_ptr<T>() : it->second;
    }

    /// Threads inside a reader section now.
    std::int32_t readerCount() noexcept { return sections_.readerCount(); }

private:
    // In a forked child whose parent's thread was inside a section at the
    // fork the entries may be half changed: the child starts without any
    // (they are left as they were, never used again).
    static void forgetEntries(void* registry) noexcept {
        new (&static_cast<SessionRegistry*>(registry)->entries_)
            std::map<ViSession, std::shared_ptr<T>>;
    }

    std::map<ViSession, std::shared_ptr<T>> entries_;
    // Destroyed first; the entries are released after it.
    ReaderWriterSections sections_{&forgetEntries, this};
};

} // namespace miivi
