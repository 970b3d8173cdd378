// What the IVI engine refuses in an option string, found again for the
// message: the engine answers a refusal with its code alone.
//
// An option string is a list of Name=Value entries separated by ','. The
// names are the class standard's (RangeCheck, QueryInstrStatus, Cache,
// Simulate, RecordCoercions, InterchangeCheck, DriverSetup), compared
// without regard to case; every option but DriverSetup takes a Boolean word.
#pragma once

#include <string_view>

#include "support/status.h"

namespace qvslid {

/// The first entry the engine refuses, in the order it reads them.
struct RefusedOption {
    enum class Kind {
        kNone,        ///< every entry is one the engine takes
        kUnknownName, ///< no option of the standard (0xBFFA004B)
        kBadValue,    ///< a value that is no Boolean word (0xBFFA004C)
        kNoValue,     ///< an entry without '=' (0xBFFA004C)
    };
    Kind kind = Kind::kNone;
    std::string_view name;  ///< trimmed; the whole entry for kNoValue
    std::string_view value; ///< trimmed
};

/// Views into OPTIONS, which must outlive the result.
RefusedOption findRefusedOption(std::string_view options) noexcept;

/// Raises the refusal into STATUS (0xBFFA004B or 0xBFFA004C, translator
/// "mxlator_Tarvex") with entries that name the entry and what the engine
/// takes instead; nothing for kNone or an error status.
void raiseRefusedOption(qverr_Status* status, const RefusedOption& refused) noexcept;

} // namespace qvslid
