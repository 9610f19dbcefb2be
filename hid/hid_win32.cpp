// HID on Windows: the device setup interface (SetupAPI) lists the present
// HID interfaces with their paths, and the HID class driver (hid.dll) gives
// each one's attributes and moves the reports. hid.dll's functions are
// loaded at run time, so the build needs no driver kit import library.
//
// Handles are the system's HANDLEs, handed through HidHandle unchanged
// (INVALID_HANDLE_VALUE is -1 there too).
#include <windows.h>
#include <setupapi.h>
#include <hidsdi.h>
#include <hidpi.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "hid/platform.h"

namespace duvid::hid {
namespace {

// The functions of hid.dll that the search and the transfers call.
struct HidDll {
    decltype(&::HidD_GetHidGuid) GetHidGuid = nullptr;
    decltype(&::HidD_GetAttributes) GetAttributes = nullptr;
    decltype(&::HidD_GetPreparsedData) GetPreparsedData = nullptr;
    decltype(&::HidD_FreePreparsedData) FreePreparsedData = nullptr;
    decltype(&::HidP_GetCaps) GetCaps = nullptr;
    decltype(&::HidD_SetFeature) SetFeature = nullptr;
    decltype(&::HidD_GetFeature) GetFeature = nullptr;
    decltype(&::HidD_SetOutputReport) SetOutputReport = nullptr;
    decltype(&::HidD_GetInputReport) GetInputReport = nullptr;
    bool loaded = false;
};

template <typename F>
bool Resolve(HMODULE dll, const char* name, F& function)
{
    function = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
    return function != nullptr;
}

// Loaded once, on first use, and kept for the life of the process. Without
// hid.dll (or with one that lacks a function) no HID device is present.
const HidDll& Hid()
{
    static const HidDll dll = [] {
        HidDll d;
        HMODULE module = ::LoadLibraryA("hid.dll");
        if (!module)
            return d;
        d.loaded = Resolve(module, "HidD_GetHidGuid", d.GetHidGuid) &&
                   Resolve(module, "HidD_GetAttributes", d.GetAttributes) &&
                   Resolve(module, "HidD_GetPreparsedData", d.GetPreparsedData) &&
                   Resolve(module, "HidD_FreePreparsedData", d.FreePreparsedData) &&
                   Resolve(module, "HidP_GetCaps", d.GetCaps) &&
                   Resolve(module, "HidD_SetFeature", d.SetFeature) &&
                   Resolve(module, "HidD_GetFeature", d.GetFeature) &&
                   Resolve(module, "HidD_SetOutputReport", d.SetOutputReport) &&
                   Resolve(module, "HidD_GetInputReport", d.GetInputReport);
        return d;
    }();
    return dll;
}

HANDLE ToSystem(HidHandle device)
{
    return reinterpret_cast<HANDLE>(device.value);
}

// The open that the probe and the working handle share: access 0, for
// report transfers only, sharing the device with every other program.
HANDLE OpenForReports(const std::string& path)
{
    return ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

class Win32InterfaceSet final : public IHidInterfaceSet {
public:
    Win32InterfaceSet(HDEVINFO set, const GUID& hidClass) : m_set(set), m_class(hidClass)
    {
        m_interface.cbSize = sizeof m_interface;
    }

    ~Win32InterfaceSet() override
    {
        if (m_set != INVALID_HANDLE_VALUE)
            ::SetupDiDestroyDeviceInfoList(m_set);
    }

    Win32InterfaceSet(const Win32InterfaceSet&) = delete;
    Win32InterfaceSet& operator=(const Win32InterfaceSet&) = delete;

    HidPathStep InterfacePath(uint32_t index, std::string& path) override
    {
        // A set that could not be had fails here, like a past-the-end index.
        if (!::SetupDiEnumDeviceInterfaces(m_set, nullptr, &m_class, index, &m_interface))
            return HidPathStep::End;

        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailA(m_set, &m_interface, nullptr, 0, &required, nullptr);
        // A length that cannot hold the record's fixed part and one
        // character of path says nothing usable about this interface: it is
        // passed over rather than written past.
        constexpr DWORD kMinimum = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;
        if (required < kMinimum)
            return HidPathStep::PassOver;

        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[required]);
        if (!block)
            return HidPathStep::End;
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.get());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!::SetupDiGetDeviceInterfaceDetailA(m_set, &m_interface, detail, required, &required, nullptr))
            return HidPathStep::End;

        // The path ends within the record, whatever the driver wrote.
        const size_t room = static_cast<size_t>(required) - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
        size_t length = 0;
        while (length < room && detail->DevicePath[length] != '\0')
            ++length;
        path.assign(detail->DevicePath, length);
        return HidPathStep::Path;
    }

    HidProbe ReadAttributes(uint32_t, const std::string& path, HidAttributes& attributes) override
    {
        const HANDLE probe = OpenForReports(path);
        if (probe == INVALID_HANDLE_VALUE)
            return HidProbe::CannotOpen;
        HIDD_ATTRIBUTES a{};
        a.Size = sizeof a;
        const bool ok = Hid().GetAttributes(probe, &a);
        ::CloseHandle(probe);
        if (!ok)
            return HidProbe::AttributesFailed;
        attributes.vendorId = a.VendorID;
        attributes.productId = a.ProductID;
        attributes.versionNumber = a.VersionNumber;
        return HidProbe::Attributes;
    }

private:
    HDEVINFO m_set;
    GUID m_class;
    SP_DEVICE_INTERFACE_DATA m_interface{};
};

class Win32HidPlatform final : public IHidPlatform {
public:
    std::unique_ptr<IHidInterfaceSet> PresentInterfaces() override
    {
        if (!Hid().loaded)
            return nullptr;
        GUID hidClass{};
        Hid().GetHidGuid(&hidClass);
        // The set is not tested: one that cannot be had ends the search at
        // its first step.
        const HDEVINFO set = ::SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        return std::make_unique<Win32InterfaceSet>(set, hidClass);
    }

    HidHandle Open(const std::string& path) override
    {
        return HidHandle{reinterpret_cast<std::intptr_t>(OpenForReports(path))};
    }

    void Close(HidHandle device) override
    {
        if (IsValid(device))
            ::CloseHandle(ToSystem(device));
    }

    bool FeatureReportLength(HidHandle device, uint32_t& length) override
    {
        if (!Hid().loaded || !IsValid(device))
            return false;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!Hid().GetPreparsedData(ToSystem(device), &preparsed))
            return false;
        HIDP_CAPS caps{};
        const bool ok = Hid().GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        Hid().FreePreparsedData(preparsed);
        if (!ok)
            return false;
        length = caps.FeatureReportByteLength;
        return true;
    }

    bool SetFeature(HidHandle device, const uint8_t* report, uint32_t length) override
    {
        return Hid().loaded && Hid().SetFeature(ToSystem(device), const_cast<uint8_t*>(report), length);
    }

    // hid.dll's reads fill the whole buffer or fail: the driver refuses a
    // buffer of any other length than the report's.
    std::optional<uint32_t> GetFeature(HidHandle device, uint8_t* report, uint32_t length) override
    {
        if (!Hid().loaded || !Hid().GetFeature(ToSystem(device), report, length))
            return std::nullopt;
        return length;
    }

    // HidD_SetOutputReport's FALSE does not tell a device that refused the
    // report from one that never answered (the error codes differ between
    // USB host drivers): every failure there may have reached the device.
    HidSend SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length) override
    {
        if (!Hid().loaded)
            return HidSend::NotSent;
        return Hid().SetOutputReport(ToSystem(device), const_cast<uint8_t*>(report), length) ? HidSend::Sent
                                                                                              : HidSend::NoAnswer;
    }

    std::optional<uint32_t> GetInputReport(HidHandle device, uint8_t* report, uint32_t length) override
    {
        if (!Hid().loaded || !Hid().GetInputReport(ToSystem(device), report, length))
            return std::nullopt;
        return length;
    }
};

} // namespace

IHidPlatform& PlatformHid()
{
    static Win32HidPlatform platform;
    return platform;
}

} // namespace duvid::hid
