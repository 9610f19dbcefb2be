#pragma once
// The platform side of a serial port: the steps CPorts needs of it, and
// nothing more. port_posix.cpp (termios), port_win32.cpp (Win32 serial) and
// the simulated terminal (sim/) each provide one.
//
// Thread contract for one open line:
//  - window thread: every call before the reader thread starts, then Write,
//    ClearError and Cancel;
//  - reader thread: SetRxEventMask, WaitEvent, ClearErrorAndCountWaiting,
//    Read, ClearError, LastError.
// Cancel wakes a WaitEvent that is blocked now and makes every later
// WaitEvent return at once. The object is destroyed only after the reader
// thread has ended; destroying it releases the device.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/open_failure.h"

namespace duvid::serial {

// Event mask bit for "a character was received".
constexpr uint32_t kEventRxChar = 0x0001;
// The far end hung up (a pseudo-terminal's master closed): told with each
// look that finds it so; the line goes on being watched.
constexpr uint32_t kEventHangUp = 0x0002;

struct LineSettings {
    uint32_t baudRate = 9600;
    uint8_t dataBits = 8;
    uint8_t stopBits = 0;     // 0 one, 1 one and a half, 2 two
    uint8_t parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t flowControl = 0;  // 0 none, 1 hardware handshake, other: leave as is
};

class ISerialLine {
public:
    virtual ~ISerialLine() = default;

    // A request for driver buffer sizes; callers ignore the result.
    virtual bool RequestBuffers(uint32_t inBytes, uint32_t outBytes) = 0;
    // Reads wait for what they ask for; a write of n bytes gives up after
    // n * msPerByte milliseconds.
    virtual bool SetTimeouts(uint32_t writeMsPerByte) = 0;
    // Reads the current settings, changes the fields named by s, writes back.
    virtual bool ApplyLineSettings(const LineSettings& s) = 0;
    // Aborts pending transfers and empties the driver's buffers.
    virtual bool Purge() = 0;

    // Reader thread: report received characters only.
    virtual bool SetRxEventMask() = 0;
    // Reader thread: blocks until an event or Cancel; fills mask
    // (kEventRxChar when bytes are waiting, 0 on a wake-up without data).
    // Returns false when the wait failed (mask is then 0).
    virtual bool WaitEvent(uint32_t& mask) = 0;
    // Clears the line's error state; returns the number of bytes waiting in
    // the driver's input buffer, or -1 when it cannot be learned.
    virtual int32_t ClearErrorAndCountWaiting() = 0;
    virtual void ClearError() = 0;
    // Move up to n bytes and block until done (a write gives up at its
    // time-out). moved is the count that was transferred, also on failure;
    // the result is false when the transfer failed.
    virtual bool Read(uint8_t* buffer, uint32_t n, uint32_t& moved) = 0;
    virtual bool Write(const uint8_t* data, uint32_t n, uint32_t& moved) = 0;
    // The platform's code of the last failure (errno, GetLastError()).
    virtual uint32_t LastError() const = 0;

    // Ends a pending WaitEvent; see the contract above.
    virtual void Cancel() = 0;
};

class ISerialDriver {
public:
    virtual ~ISerialDriver() = default;
    // Opens the named port ("COM5") for exclusive use: devicePath when it
    // is given (the command line's --port), else the device that the name
    // maps to. Puts the device opened in failure.devicePath when it knows
    // one, whether the open works or not. On failure: nullptr, and the rest
    // of failure says why (a driver that cannot tell leaves reason None).
    virtual std::unique_ptr<ISerialLine> Open(const std::string& portName, const std::string& devicePath,
                                              OpenFailure& failure) = 0;
};

// The platform's driver (termios on POSIX, Win32 serial on Windows),
// defined by the one backend file that the build chose.
ISerialDriver& PlatformSerialDriver();

// From now on SIGINT, SIGTERM and SIGHUP first clear the exclusive flag of
// every port this process holds, then end the process as the signal would
// (its status is the signal's). The lock and the descriptor go with the
// process; the flag would outlive it on a pseudo-terminal. A signal that is
// ignored stays ignored. Nothing on Windows, whose ports hold no such flag.
void ReleasePortsOnSignals();

// The driver that CPorts::Open uses: the platform's unless one was installed.
ISerialDriver& CurrentSerialDriver();
// Installs a driver for the whole process (the simulated terminal, tests);
// nullptr restores the platform's. Install while no port is open. Returns
// the driver it replaced (for duvid::ScopedInstall).
ISerialDriver* SetSerialDriver(ISerialDriver* driver);

// The reader thread shows "Receive Queue FULL!" and "Error while creating
// ThreadReadComm(%d)" through this sink. The shell installs one that
// hands the text to the window thread and returns at once: the window thread
// may be sleeping in an exchange or waiting in CPorts::Close for this very
// reader thread, so the sink must never wait for it. Tests install a
// recorder. With no sink installed the text is dropped. Returns the sink it
// replaced.
using ReaderMessageSink = std::function<void(const std::string& text)>;
ReaderMessageSink SetReaderMessageSink(ReaderMessageSink sink);
void ShowReaderMessage(const std::string& text);

} // namespace duvid::serial
