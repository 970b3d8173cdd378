#include "impexp/importexport/UTCTimeGetter.h"

#include <stdexcept>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace impexp {

UTCTimeGetter::UTCTimeGetter() : clock_([] { return std::time(nullptr); }) {}

std::string UTCTimeGetter::getTime() const {
    const std::time_t now = clock_();
    std::tm broken{};
    if (!gmtime_r(&now, &broken))
        throw std::runtime_error("could not convert calendar time to UTC time");
    // Whole seconds: the extended ISO form then carries no fraction.
    return boost::posix_time::to_iso_extended_string(boost::posix_time::ptime_from_tm(broken));
}

} // namespace impexp
