#pragma once
// The socket calls of the HID socket client, one file per platform, chosen
// by DUVID_HID_SOCKET_BACKEND: socket_io_posix.cpp (a local socket or TCP)
// and socket_io_win32.cpp (Winsock, TCP only: Wine's has no AF_UNIX). The
// framing and the protocol above them are portable (socket_client.cpp).
// Every call that waits is bounded by a deadline of the steady clock.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "hid/socket_address.h"

namespace duvid::hid::net {

using Deadline = std::chrono::steady_clock::time_point;

// A file descriptor on POSIX, a SOCKET on Windows; kNoSocket is neither.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Whether this platform's client reaches a local (AF_UNIX) socket.
bool LocalSocketsAvailable();

// A stream socket connected to address, in non-blocking mode; kNoSocket
// when the connection is refused or not made by the deadline.
SocketHandle Connect(const SocketAddress& address, Deadline deadline);
void Close(SocketHandle socket);

enum class Direction { Read, Write };
// Waits until the socket can be read (data, its end or an error are all
// "ready": the read that follows tells which) or written. False when the
// deadline passes first or the wait itself fails.
bool WaitReady(SocketHandle socket, Direction direction, Deadline deadline);

// Without waiting: how many bytes went out or came in (> 0); 0 when the
// call would have to wait; -1 when the socket failed or, for a receive,
// the peer ended the stream.
std::ptrdiff_t SendSome(SocketHandle socket, const uint8_t* data, size_t n);
std::ptrdiff_t ReceiveSome(SocketHandle socket, uint8_t* data, size_t n);

} // namespace duvid::hid::net
