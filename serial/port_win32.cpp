// The serial line on the Win32 communications interface. The port is opened
// for overlapped I/O; each kind of operation has its own OVERLAPPED with its
// own event, because the window thread may write while the reader thread
// waits or reads on the same handle, and waiting on the port handle itself
// could then wake the wrong one.
//
// The event wait gets its own OVERLAPPED too: a WaitCommEvent without one on
// an overlapped handle can report completion wrongly. Cancel ends a pending
// wait twice over: SetCommMask(h, 0) completes it, and the cancel event
// wakes a reader that is about to wait or is waiting already.
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/line.h"

namespace duvid::serial {
namespace {

class Event {
public:
    // Manual reset, not signalled.
    Event() : m_h(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event()
    {
        if (m_h)
            ::CloseHandle(m_h);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

// One kind of overlapped operation on the port: its record and its event.
struct Overlapped {
    Event event;
    OVERLAPPED ov{};

    // Ready for the next operation.
    OVERLAPPED* Start()
    {
        ov = OVERLAPPED{};
        ov.hEvent = event.Get();
        ::ResetEvent(event.Get());
        return &ov;
    }
};

class Win32SerialLine final : public ISerialLine {
public:
    explicit Win32SerialLine(HANDLE port) : m_port(port) {}

    ~Win32SerialLine() override { ::CloseHandle(m_port); }

    bool Usable() const { return m_read.event.Get() && m_write.event.Get() && m_wait.event.Get() && m_cancel.Get(); }

    bool RequestBuffers(uint32_t inBytes, uint32_t outBytes) override
    {
        return Check(::SetupComm(m_port, inBytes, outBytes));
    }

    bool SetTimeouts(uint32_t writeMsPerByte) override
    {
        // Reads wait for every byte they ask for (they ask only for what is
        // waiting); a write of n bytes gives up after n * writeMsPerByte.
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = 0;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = 0;
        t.WriteTotalTimeoutMultiplier = writeMsPerByte;
        t.WriteTotalTimeoutConstant = 0;
        return Check(::SetCommTimeouts(m_port, &t));
    }

    bool ApplyLineSettings(const LineSettings& s) override
    {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!Check(::GetCommState(m_port, &dcb)))
            return false;
        dcb.BaudRate = s.baudRate;
        dcb.ByteSize = s.dataBits;
        dcb.StopBits = s.stopBits;
        dcb.Parity = s.parity;
        if (s.flowControl == 0) {
            dcb.fOutxCtsFlow = FALSE;
            dcb.fOutxDsrFlow = FALSE;
            dcb.fDtrControl = DTR_CONTROL_DISABLE;
            dcb.fRtsControl = RTS_CONTROL_DISABLE;
            dcb.fDsrSensitivity = FALSE;
        } else if (s.flowControl == 1) {
            dcb.fOutxCtsFlow = TRUE;
            dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
            dcb.fDtrControl = DTR_CONTROL_ENABLE;
            dcb.fDsrSensitivity = TRUE;
            dcb.fOutxDsrFlow = FALSE;
            dcb.fOutX = FALSE;
            dcb.fAbortOnError = FALSE;
        }
        // Any other mode keeps the driver's flow settings.
        return Check(::SetCommState(m_port, &dcb));
    }

    bool Purge() override
    {
        return Check(::PurgeComm(m_port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    }

    bool SetRxEventMask() override { return Check(::SetCommMask(m_port, EV_RXCHAR)); }

    bool WaitEvent(uint32_t& mask) override
    {
        mask = 0;
        if (m_cancelled.load(std::memory_order_acquire))
            return false;

        m_events = 0;
        OVERLAPPED* ov = m_wait.Start();
        if (!::WaitCommEvent(m_port, &m_events, ov)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING)
                return Fail(error);
            const HANDLE wake[2] = {m_wait.event.Get(), m_cancel.Get()};
            const DWORD which = ::WaitForMultipleObjects(2, wake, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0) {
                // Cancelled (or the wait itself failed): the operation must
                // be over before its record and mask go out of use.
                const DWORD reason = which == WAIT_OBJECT_0 + 1 ? ERROR_OPERATION_ABORTED : ::GetLastError();
                ::CancelIo(m_port);
                DWORD ignored = 0;
                ::GetOverlappedResult(m_port, ov, &ignored, TRUE);
                return Fail(reason);
            }
            DWORD ignored = 0;
            if (!::GetOverlappedResult(m_port, ov, &ignored, FALSE))
                return Fail(::GetLastError());
        }
        if (m_events & EV_RXCHAR)
            mask = kEventRxChar;
        return true;
    }

    int32_t ClearErrorAndCountWaiting() override
    {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(m_port, &errors, &status)) {
            Fail(::GetLastError());
            return -1;
        }
        return status.cbInQue > INT32_MAX ? INT32_MAX : static_cast<int32_t>(status.cbInQue);
    }

    void ClearError() override
    {
        DWORD errors = 0;
        ::ClearCommError(m_port, &errors, nullptr);
    }

    bool Read(uint8_t* buffer, uint32_t n, uint32_t& moved) override
    {
        OVERLAPPED* ov = m_read.Start();
        return Finish(::ReadFile(m_port, buffer, n, nullptr, ov), ov, moved);
    }

    bool Write(const uint8_t* data, uint32_t n, uint32_t& moved) override
    {
        OVERLAPPED* ov = m_write.Start();
        return Finish(::WriteFile(m_port, data, n, nullptr, ov), ov, moved);
    }

    uint32_t LastError() const override { return m_lastError.load(std::memory_order_relaxed); }

    void Cancel() override
    {
        m_cancelled.store(true, std::memory_order_release);
        ::SetEvent(m_cancel.Get());
        ::SetCommMask(m_port, 0);
    }

private:
    // Waits for a transfer that was started, whether it completed at once or
    // is pending; moved is what reached the buffer or the line.
    bool Finish(BOOL started, OVERLAPPED* ov, uint32_t& moved)
    {
        moved = 0;
        if (!started) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING)
                return Fail(error);
        }
        DWORD done = 0;
        for (;;) {
            if (::GetOverlappedResult(m_port, ov, &done, TRUE))
                break;
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_INCOMPLETE) {
                moved = done;
                return Fail(error);
            }
        }
        moved = done;
        return true;
    }

    bool Check(BOOL ok)
    {
        if (ok)
            return true;
        return Fail(::GetLastError());
    }

    bool Fail(DWORD error)
    {
        m_lastError.store(error, std::memory_order_relaxed);
        return false;
    }

    HANDLE m_port;
    Overlapped m_read;   // reader thread
    Overlapped m_write;  // window thread
    Overlapped m_wait;   // reader thread
    DWORD m_events = 0;  // filled by the pending event wait
    Event m_cancel;
    std::atomic<bool> m_cancelled{false};
    std::atomic<uint32_t> m_lastError{0};
};

// "COM1".."COM9" open by their plain names; higher numbers exist only in the
// device namespace. The name is otherwise passed as given.
std::string NameToOpen(const std::string& portName)
{
    if (portName.size() > 4 && (portName[0] | 0x20) == 'c' && (portName[1] | 0x20) == 'o' &&
        (portName[2] | 0x20) == 'm' && portName.find_first_not_of("0123456789", 3) == std::string::npos)
        return "\\\\.\\" + portName;
    return portName;
}

OpenFailure FailureOfOpen(const std::string& devicePath, DWORD error)
{
    OpenFailure f;
    f.devicePath = devicePath;
    f.error = static_cast<int>(error);
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
        f.reason = OpenFailureReason::NoSuchDevice;
        break;
    case ERROR_SHARING_VIOLATION:
        f.reason = OpenFailureReason::Busy;
        f.busyBy = BusyMeans::SharingViolation;
        break;
    case ERROR_ACCESS_DENIED:
        // What Windows answers for a port that another program has open.
        f.reason = OpenFailureReason::Busy;
        f.busyBy = BusyMeans::Unknown;
        break;
    default:
        f.reason = OpenFailureReason::Other;
        f.detail = "CreateFileA";
        break;
    }
    return f;
}

class Win32SerialDriver final : public ISerialDriver {
public:
    std::unique_ptr<ISerialLine> Open(const std::string& portName, const std::string& devicePath,
                                      OpenFailure& failure) override
    {
        // duvid --port names another port ("COM3", "\\.\COM12") for this run.
        const std::string name = NameToOpen(devicePath.empty() ? portName : devicePath);
        failure.devicePath = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
        const HANDLE port = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED, nullptr);
        if (port == INVALID_HANDLE_VALUE) {
            failure = FailureOfOpen(failure.devicePath, ::GetLastError());
            return nullptr;
        }
        if (::GetFileType(port) != FILE_TYPE_CHAR) {
            ::CloseHandle(port);
            failure.reason = OpenFailureReason::NotSerialDevice;
            return nullptr;
        }
        auto line = std::make_unique<Win32SerialLine>(port);
        if (!line->Usable()) {
            failure.reason = OpenFailureReason::Other;
            failure.error = static_cast<int>(::GetLastError());
            failure.detail = "CreateEventA";
            return nullptr;
        }
        return line;
    }
};

} // namespace

ISerialDriver& PlatformSerialDriver()
{
    static Win32SerialDriver driver;
    return driver;
}

void ReleasePortsOnSignals()
{
    // A Win32 port holds no flag that outlives its handle.
}

std::string SystemErrorText(int error)
{
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                     nullptr, static_cast<DWORD>(error), 0,
                                     reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (n && text)
        result.assign(text, n);
    if (text)
        ::LocalFree(text);
    // The system ends its texts with a space or a line break.
    while (!result.empty() && (result.back() == ' ' || result.back() == '\r' || result.back() == '\n'))
        result.pop_back();
    if (result.empty())
        result = "error " + std::to_string(error);
    return result;
}

} // namespace duvid::serial
