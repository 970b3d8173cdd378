// The language of a session: the registered session object's language, else
// a default (the host's language when the library built the accessor).
#pragma once

#include <cstdint>

#include "miivi/iviwrapper/IviWrapperInterface.h"
#include "miivi/session/ReaderWriterSections.h"
#include "miivi/session/SessionRegistry.h"

namespace miivi {

class LanguageAccessorInterface {
public:
    virtual ~LanguageAccessorInterface() = default;
    virtual std::int32_t getLanguage(IviWrapperInterface& wrapper) = 0;
    virtual void setLanguage(std::int32_t language) = 0;
};

template <class T> class LanguageAccessor final : public LanguageAccessorInterface {
public:
    /// Throws qverr::Exception when its sections cannot be set up.
    LanguageAccessor(SessionRegistryInterface<T>& registry, std::int32_t defaultLanguage)
        : registry_(registry), defaultLanguage_(defaultLanguage) {}
    LanguageAccessor(const LanguageAccessor&) = delete;
    LanguageAccessor& operator=(const LanguageAccessor&) = delete;

    /// Session 0 never reaches the registry.
    std::int32_t getLanguage(IviWrapperInterface& wrapper) override {
        const ViSession session = wrapper.getSession();
        if (session != 0) {
            if (std::shared_ptr<T> object = registry_.find(session))
                return object->getLanguage();
        }
        ReaderWriterSections::Reader reader(sections_);
        return defaultLanguage_;
    }

    void setLanguage(std::int32_t language) override {
        ReaderWriterSections::Writer writer(sections_);
        defaultLanguage_ = language;
    }

private:
    SessionRegistryInterface<T>& registry_;
    std::int32_t defaultLanguage_;
    ReaderWriterSections sections_;
};

} // namespace miivi
