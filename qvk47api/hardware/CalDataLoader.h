// Calibration data of a module from its calibration flash, by load mode: the modes take the
// self-calibration, external and factory sections with more or less strictness, or none.
#pragma once

#include <cstdint>
#include <memory>

namespace garnelCalData {
class GarnelCalData;
}
namespace garnelNonvolatileMap {
class GarnelCalFlash;
}

namespace qvK47API {

/// Mode 3 requires all three sections; 2 reads self-calibration when valid and requires the
/// others; 1 reads external when valid and requires factory; 0 reads factory when valid;
/// 4 gives calibration data with nothing valid; 5 the model's defaults. Another mode raises
/// -52005. A required section that is not valid, or reads short, raises its section's error.
std::shared_ptr<garnelCalData::GarnelCalData>
loadCalData(garnelNonvolatileMap::GarnelCalFlash& flash, std::uint16_t mode);

} // namespace qvK47API
