// Ownership of one library loaded by name.
#pragma once

#include "support/dynlib.h"

namespace qvdynlib {

/// Owns one handle of a loaded library (null when nothing was loaded) and
/// closes it when destroyed. Nothing else closes it.
class AutoLib {
public:
    explicit AutoLib(void* handle = nullptr) noexcept : m_handle(handle) {}
    AutoLib(const AutoLib&) = delete;
    AutoLib& operator=(const AutoLib&) = delete;
    ~AutoLib() {
        if (m_handle)
            qvdynlib_unload(m_handle);
    }

    void* handle() const noexcept { return m_handle; }

private:
    void* m_handle;
};

/// A loaded library together with the function table bound from it.
template <class Interface> class AutoLibWithInterface : public AutoLib {
public:
    explicit AutoLibWithInterface(void* handle = nullptr) noexcept : AutoLib(handle) {}

    Interface& interface() noexcept { return m_interface; }
    const Interface& interface() const noexcept { return m_interface; }

private:
    Interface m_interface;
};

} // namespace qvdynlib
