// The transitions of an acquisition engine, as its state manager and every
// listener of it see them.
#pragma once

namespace qvmrecacq {

/// The commit transitions carry one flag that is passed on unchanged.
class TransitionableInterface {
public:
    virtual void commitPortion0(bool flag) = 0;
    virtual void commitPortion1(bool flag) = 0;
    virtual void commitPortion2(bool flag) = 0;
    virtual void commitPortion3(bool flag) = 0;
    virtual void commitInitialize(bool flag) = 0;
    virtual void commitPortion4(bool flag) = 0;
    virtual void commitPortion5(bool flag) = 0;
    /// A new data-FIFO setting reached the fetch FIFO.
    virtual void fetchFifoSettingChanged() = 0;
    /// First half of initiate.
    virtual void prepare() = 0;
    /// Second half of initiate.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void abort() = 0;
    virtual ~TransitionableInterface() = default;
};

} // namespace qvmrecacq
