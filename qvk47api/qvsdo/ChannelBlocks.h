// Per-channel groups owned on the heap, in channel order.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "midt/Recruiters.h"

namespace qvsdo {

/// Owned per-channel blocks, in channel order; destroyed in ascending channel order.
template <class Block> class ChannelBlocks {
public:
    ChannelBlocks() = default;
    ChannelBlocks(const ChannelBlocks&) = delete;
    ChannelBlocks& operator=(const ChannelBlocks&) = delete;
    ~ChannelBlocks() {
        for (auto& block : blocks)
            block.reset();
    }

    void add(std::unique_ptr<Block> block) { blocks.push_back(std::move(block)); }
    std::size_t size() const { return blocks.size(); }
    bool empty() const { return blocks.empty(); }
    Block& operator[](std::size_t channel) { return *blocks.at(channel); }
    const Block& operator[](std::size_t channel) const { return *blocks.at(channel); }

private:
    std::vector<std::unique_ptr<Block>> blocks;
};

/// One reader recruiter per channel, in channel order, for the member at the same place
/// in every block.
template <class T, class Block, class Member>
std::vector<midt::CoercedReaderRecruiterInterface<T>*>
collectChannelReaders(ChannelBlocks<Block>& blocks, Member Block::*member) {
    std::vector<midt::CoercedReaderRecruiterInterface<T>*> out;
    out.reserve(blocks.size());
    for (std::size_t channel = 0; channel < blocks.size(); ++channel)
        out.push_back(&(blocks[channel].*member));
    return out;
}

} // namespace qvsdo
