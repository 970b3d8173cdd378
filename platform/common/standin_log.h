// The call log of a stand-in: one line per call, the most recent ones only.
// A long-running host (the demo, a client's endless loop, a stress test)
// stays in flat memory, while a test that clears the log before its calls
// sees all of them. Lines stay in place while others are added, so a line
// handed out stays readable until it is dropped or the log cleared. Not
// locked: each stand-in guards its log with its own lock. Header only: each
// stand-in keeps its own log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace standin {

class CallLog {
public:
    /// The text kept at most, all lines together: the oldest lines go first,
    /// the newest always stays.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

    /// Appends a line; returns its number, counted from the first line since
    /// the log was cleared (annotate takes it).
    std::uint64_t add(std::string line) {
        bytes_ += line.size();
        lines_.push_back(std::move(line));
        trim();
        return dropped_ + lines_.size() - 1;
    }
    /// Appends TEXT to line NUMBER; nothing when that line was dropped.
    void annotate(std::uint64_t number, const std::string& text) {
        if (number < dropped_ || number - dropped_ >= lines_.size())
            return;
        lines_[number - dropped_] += text;
        bytes_ += text.size();
        trim();
    }
    /// The lines kept.
    std::size_t size() const { return lines_.size(); }
    /// Line INDEX of those kept, the oldest first; null past the last.
    const std::string* line(std::size_t index) const {
        return index < lines_.size() ? &lines_[index] : nullptr;
    }
    void clear() {
        lines_.clear();
        bytes_ = 0;
        dropped_ = 0;
    }

private:
    void trim() {
        while (bytes_ > kMaxBytes && lines_.size() > 1) {
            bytes_ -= lines_.front().size();
            lines_.pop_front();
            ++dropped_;
        }
    }

    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace standin
