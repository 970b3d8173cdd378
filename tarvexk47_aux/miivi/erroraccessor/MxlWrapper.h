// Translator access of the auxiliary library: the translator client's status
// translation and the code mapping (the identity in this library).
#pragma once

#include <cstdint>

#include "support/htl.h"
#include "support/status.h"

namespace miivi {

class MxlWrapper {
public:
    virtual ~MxlWrapper() = default;
    /// The text of record in the language into out; a failure leaves a
    /// negative code in status.
    virtual void translate(const qverr_Status* record, std::int32_t language, std::uint32_t kindFlags,
                           qvhtl::String& out, qverr_Status* status) const;
    /// Replaces the record's code by its mapped form: unchanged here.
    virtual void mapErrorCode(qverr_Status* record) const;
};

} // namespace miivi
