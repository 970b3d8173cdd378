// Element sizes of the fetch data types.
#pragma once

#include <cstdint>

#include "TarvexK47FetchTypes.h"

namespace tarvexcommon {

/// Bytes per sample of a fetch data type; 0 for a code outside the table, so
/// that every waveform of such a fetch lands at the start of the memory.
constexpr std::uint32_t fetchElementSize(FetchDataType type) noexcept {
    switch (type) {
    case TARVEXK47_VAL_FETCH_INT8:
        return 1;
    case TARVEXK47_VAL_FETCH_INT16:
    case TARVEXK47_VAL_FETCH_COMPLEX_INT8:
        return 2;
    case TARVEXK47_VAL_FETCH_INT32:
    case TARVEXK47_VAL_FETCH_COMPLEX_INT16:
        return 4;
    case TARVEXK47_VAL_FETCH_REAL64:
    case TARVEXK47_VAL_FETCH_COMPLEX_INT32:
        return 8;
    case TARVEXK47_VAL_FETCH_COMPLEX_REAL64:
        return 16;
    default:
        return 0;
    }
}

} // namespace tarvexcommon
