#include "cli/status_cli.h"

#include "cli/device.h"

namespace duvid::cli {

namespace {

void Note(std::string& text, const Outcome& o)
{
    if (!o.ok())
        text += "  not available: " + std::string(StatusName(o.status)) + ": " + o.error + "\n";
}

} // namespace

Outcome Status(Context& ctx, Json& body, std::string& text)
{
    Outcome first;
    // What each device that was read holds, as a profile's sections.
    Json held = Json::object();
    for (const std::unique_ptr<Device>& device : AllDevices(ctx.port)) {
        const Outcome o = device->Read(ctx);
        body[device->Key()] = device->ReadingJson();
        if (device->HasSettings())
            held[device->Key()] = device->SettingsJson();
        text += device->ReadingText();
        Note(text, o);
        if (first.ok() && !o.ok())
            first = Outcome::Fail(o.status, device->Key() + ": " + o.error);
    }
    body["settings"] = held;
    return first;
}

} // namespace duvid::cli
