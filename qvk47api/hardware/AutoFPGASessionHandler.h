// Owner of one FPGA session of the FPGA interface library. One handler per hardware
// object, shared by shared pointer and never copied, so a session it owns is closed once:
// when the last reference goes.
#pragma once

#include <cstdint>

namespace qvK47API {

class AutoFPGASessionHandler {
public:
    /// Empty (session 0), owning.
    AutoFPGASessionHandler() noexcept = default;
    /// close().
    ~AutoFPGASessionHandler();
    AutoFPGASessionHandler(const AutoFPGASessionHandler&) = delete;
    AutoFPGASessionHandler& operator=(const AutoFPGASessionHandler&) = delete;

    /// Opens the bitfile on the resource (no signature, open attribute 0x80000000). The
    /// library's negative status is thrown as qverr::Exception; the handler then stays empty.
    void open(const char* resourceName, const char* bitfilePath);
    /// Takes a session the caller opened; `owns` false leaves closing it to the caller.
    void attach(const std::uint32_t& handle, bool owns);
    std::uint32_t getSession() const noexcept { return session; }
    /// Downloads the bitfile, then runs it; a negative status of either is thrown.
    void downloadAndRun();
    /// Closes an owned session (close attribute 1) once; the handle keeps its value. Does
    /// nothing for session 0 or a session the handler does not own.
    void close() noexcept;

private:
    std::uint32_t session = 0;
    bool ownsSession = true;
    bool closed = false;
};

} // namespace qvK47API
