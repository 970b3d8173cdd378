// Rules of the fetch settings.
#pragma once

namespace qvsdo {

/// DMA time-out in milliseconds for a fetch FIFO of the given depth in bytes: one
/// millisecond per 1000 bytes, never less than ten seconds, at most the largest int.
int dmaTimeoutFromFifoDepth(unsigned int fifoDepthBytes);

} // namespace qvsdo
