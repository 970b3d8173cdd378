// The auxiliary library's object for one IVI session it serves: the session's
// engine wrapper (owned), its language and a flag. Its fields never change,
// so it needs no lock of its own. Import/export sessions derive from it.
#pragma once

#include <cstdint>

#include "miivi/iviwrapper/IviWrapperInterface.h"

namespace miivi {

class SessionInterface {
public:
    virtual ~SessionInterface() = default;
    /// Language index: 0 English, 1 French, 2 German, 3 Japanese, 4 Korean,
    /// 5 ChineseS.
    virtual std::int32_t getLanguage() const = 0;
    virtual bool getFlag() const = 0;
    /// The session's wrapper, still owned by the session; its getSession
    /// gives the session's handle.
    virtual IviWrapperInterface* getIviWrapper() const = 0;
};

class Session : public SessionInterface {
public:
    /// Takes over the wrapper (may be null).
    Session(IviWrapperInterface* wrapper, std::int32_t language, bool flag) noexcept
        : wrapper_(wrapper), language_(language), flag_(flag) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() override { delete wrapper_; }

    std::int32_t getLanguage() const override { return language_; }
    bool getFlag() const override { return flag_; }
    IviWrapperInterface* getIviWrapper() const override { return wrapper_; }

private:
    IviWrapperInterface* const wrapper_;
    const std::int32_t language_;
    const bool flag_;
};

} // namespace miivi
