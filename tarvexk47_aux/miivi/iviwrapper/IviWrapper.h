// The IVI engine wrapper of one session handle: every operation calls its
// engine function with the handle (see IviWrapperInterface.h for the rules).
// It owns nothing: destroying it neither closes nor disposes of the session.
#pragma once

#include "miivi/iviwrapper/IviWrapperInterface.h"

namespace miivi {

class IviWrapper final : public IviWrapperInterface {
public:
    /// Stores the handle; no call into the engine.
    explicit IviWrapper(ViSession session) noexcept : vi_(session) {}

    ViSession getSession() const override { return vi_; }

#define QV_IVI_OP(kind, result, operation, engine, params, arguments)                            \
    result operation params override;
#include "miivi/iviwrapper/IviWrapperOperations.inc"
#undef QV_IVI_OP

private:
    const ViSession vi_;
};

class IviWrapperFactory final : public IviWrapperFactoryInterface {
public:
    /// A new IviWrapper on the heap; std::bad_alloc when memory is short.
    IviWrapperInterface* create(ViSession session) override;
};

} // namespace miivi
