// The "timeStamp" text of an exported document.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace impexp {

class UTCTimeGetterInterface {
public:
    virtual ~UTCTimeGetterInterface() = default;
    virtual std::string getTime() const = 0;
};

/// The clock's time in UTC to the second, as year-month-dayThh:mm:ss. A time
/// that has no UTC calendar form throws std::runtime_error.
class UTCTimeGetter final : public UTCTimeGetterInterface {
public:
    using Clock = std::function<std::time_t()>;

    /// The system clock.
    UTCTimeGetter();
    /// Another clock (the tests' fixed times).
    explicit UTCTimeGetter(Clock clock) : clock_(std::move(clock)) {}
    UTCTimeGetter(const UTCTimeGetter&) = delete;
    UTCTimeGetter& operator=(const UTCTimeGetter&) = delete;

    std::string getTime() const override;

private:
    Clock clock_;
};

} // namespace impexp
