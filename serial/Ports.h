#pragma once
// One serial port, its reader thread ThreadReadComm and its receive queue.
// Thread contract: the window thread calls Open, Write and Close and consumes
// m_RxQueue; the reader thread alone calls Read and fills m_RxQueue.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/MyQueue.h"
#include "serial/line.h"

class CPorts {
public:
    CPorts();
    // A port that opens devicePath in place of the device its name maps to
    // (the command line's --port); empty: the name's own.
    explicit CPorts(std::string devicePath);
    // An open port closes itself first, so its reader thread never outlives
    // the queue it fills.
    virtual ~CPorts();
    CPorts(const CPorts&) = delete;
    CPorts& operator=(const CPorts&) = delete;

    // 1 when the port is open and its reader thread started, else 0.
    // Codes: stop bits 0/1/2 = one/one and a half/two; parity 0..4 = none,
    // odd, even, mark, space; flow 0 none, 1 hardware, other: leave as is.
    // A failure is kept (LastOpenFailure) and reported once, through
    // duvid::serial::ReportOpenFailure. Open on an open object fails without
    // either: its line stays open and nothing is wrong with the device.
    int Open(const std::string& portName, uint32_t baudRate, uint8_t dataBits,
             uint8_t stopBits, uint8_t parity, uint8_t flowControl);
    // 1 when an open port was closed (after its reader thread ended), else 0.
    int Close();
    // Bytes written; 0 on failure or when closed.
    uint32_t Write(const void* data, uint32_t length);
    // Reader thread only: bytes placed in buffer, 0..capacity.
    uint32_t Read(void* buffer, uint32_t capacity);
    // Why the last Open of a closed object failed; reason None after one
    // that worked, and before any. Window thread.
    const duvid::serial::OpenFailure& LastOpenFailure() const { return m_lastOpenFailure; }

    std::string m_strPortName;
    std::string m_strDevicePath;
    std::atomic<uint32_t> m_dwThreadId;
    MyQueue m_RxQueue;
    // Joined by Close once m_dwThreadId is 0 (a thread cannot release
    // its own std::thread).
    std::thread m_hThread;
    std::atomic<int> m_bConnected;
    // The far end hung up while the port was open (the reader thread saw
    // it); cleared by the next open.
    std::atomic<bool> m_bHungUp{false};
    // The open line; null when closed (the invalid handle).
    std::unique_ptr<duvid::serial::ISerialLine> m_hComm;

private:
    // Keeps the failure, reports it and returns 0.
    int FailOpen(const std::string& portName, duvid::serial::OpenFailure failure);
    // A step after the driver's open failed: reason Other, the line's error.
    int FailOpenStep(const std::string& portName, duvid::serial::OpenFailure failure, const char* step, int error);

    duvid::serial::OpenFailure m_lastOpenFailure;

    static unsigned ThreadReadComm(CPorts* port);
    // The reader thread's last step: m_dwThreadId to 0, and wake Close.
    void EndReaderThread();

    // Close waits on these for the reader thread's end.
    std::mutex m_readerEndMutex;
    std::condition_variable m_readerEnded;
};
