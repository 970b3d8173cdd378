// Where a model's bitfile is installed.
#pragma once

#include <cstdint>
#include <string>

namespace qvK47API {

/// Data root + "/tarvex/bitfiles/" + the model's product name, no extension.
/// An identifier of no model throws qverr::Exception -52005; a failure of the
/// installation paths propagates.
std::string getBitfilePath(std::int32_t productId);

} // namespace qvK47API
