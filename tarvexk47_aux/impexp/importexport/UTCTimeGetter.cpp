#include "impexp/importexport/UTCTimeGetter.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace impexp {

UTCTimeGetter::UTCTimeGetter() : clock_([] { return std::time(nullptr); }) {}

std::string UTCTimeGetter::getTime() const {
    // Plain calendar arithmetic: the C library's broken-down time takes its
    // time-zone lock even for UTC, and a child forked while an export held it
    // would wait for it for ever.
    using namespace std::chrono;
    // The four-digit years of the extended ISO form (those the calendar
    // library of earlier versions took).
    constexpr sys_days kFirst{year{1400} / January / 1};
    constexpr sys_days kEnd{year{10000} / January / 1};
    const sys_seconds now{seconds{clock_()}};
    if (now < kFirst || now >= kEnd)
        throw std::runtime_error("could not convert calendar time to UTC time");
    const sys_days day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld",
                  static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

} // namespace impexp
