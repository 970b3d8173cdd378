// A user-space netlink socket standing in for the kernel driver, and the
// messages it sends to a notification reader.
#pragma once

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qvtest {

// A user-space netlink socket standing in for the driver.
class TestDriverSocket {
public:
    TestDriverSocket() {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        EXPECT_GE(fd_, 0);
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = address.nl_pid;
    }
    ~TestDriverSocket() { ::close(fd_); }
    uint32_t port() const { return port_; }

    void send(uint32_t toPort, const std::vector<uint8_t>& datagram) const {
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_pid = toPort;
        ASSERT_EQ(::sendto(fd_, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

private:
    int fd_ = -1;
    uint32_t port_ = 0;
};

/// A driver message: netlink header, message type at 22, identifier at 24,
/// payload size at 32, payload from 36.
struct NetlinkMessage {
    uint16_t netlinkType = 0x20;
    uint16_t type = 2;
    uint64_t identifier = 0;
    uint32_t payloadSize = 0;
    std::vector<uint8_t> payload;
    // Overrides: stated netlink length and the number of bytes sent.
    int64_t statedLength = -1;
    int64_t sentBytes = -1;

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(36 + payload.size(), 0);
        uint32_t length = statedLength >= 0 ? static_cast<uint32_t>(statedLength)
                                            : static_cast<uint32_t>(b.size());
        std::memcpy(&b[0], &length, 4);
        std::memcpy(&b[4], &netlinkType, 2);
        std::memcpy(&b[22], &type, 2);
        std::memcpy(&b[24], &identifier, 8);
        std::memcpy(&b[32], &payloadSize, 4);
        if (!payload.empty()) {
            std::memcpy(&b[36], payload.data(), payload.size());
        }
        if (sentBytes >= 0) {
            b.resize(static_cast<size_t>(sentBytes));
        }
        return b;
    }
};

/// Whether this process may send a datagram to another generic-netlink socket's
/// port, as the stand-in driver does: the kernel allows it only with
/// CAP_NET_ADMIN. Found once, by sending one such datagram.
inline bool mayMessageANetlinkPort() {
    static const bool allowed = [] {
        const int from = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        const int to = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        socklen_t length = sizeof address;
        bool sent = false;
        if (from >= 0 && to >= 0 &&
            ::bind(to, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(to, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            nlmsghdr header{};
            header.nlmsg_len = sizeof header;
            header.nlmsg_type = NLMSG_NOOP;
            sent = ::sendto(from, &header, sizeof header, 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                       static_cast<ssize_t>(sizeof header) ||
                   errno != EPERM;
        }
        if (from >= 0)
            ::close(from);
        if (to >= 0)
            ::close(to);
        return sent;
    }();
    return allowed;
}

} // namespace qvtest

/// Skips the test when the stand-in driver cannot send its messages.
#define QV_SKIP_WITHOUT_NETLINK_MESSAGES()                                                         \
    do {                                                                                           \
        if (!::qvtest::mayMessageANetlinkPort())                                                   \
            GTEST_SKIP() << "the stand-in driver's messages need CAP_NET_ADMIN (run as root)";     \
    } while (false)
