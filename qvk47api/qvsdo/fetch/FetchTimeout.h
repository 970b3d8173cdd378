// The deadline of one fetch call, shared by all of its requests.
#pragma once

#include <cstdint>

namespace qvsdo {

class FetchTimeout {
public:
    /// -1 waits for ever, 0 or less does not wait; anything else is a limit
    /// that counts from the end of construction. Above 2147483.647 s (the
    /// largest limit whose milliseconds fit 32 bits) or not a number: 0xBFFA0010.
    explicit FetchTimeout(double seconds);

    /// -1 without limit, 0 without wait, else the whole milliseconds left but
    /// at least 1, also once the deadline has passed.
    int32_t remainingMilliseconds() const;
    bool isExpired() const;

private:
    int64_t elapsedNs() const;

    bool waitForever;
    bool noWait;
    int64_t durationNs = 0;
    int64_t startNs = 0;
};

} // namespace qvsdo
