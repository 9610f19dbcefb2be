#include "cli/status_cli.h"

#include "cli/cardreader_link.h"
#include "cli/dallas.h"
#include "cli/drawer.h"
#include "cli/cardreader.h"
#include "serial/Ports.h"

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
    auto keep = [&](const char* device, const Outcome& o) {
        if (first.ok() && !o.ok())
            first = Outcome::Fail(o.status, std::string(device) + ": " + o.error);
    };

    {
        CPorts port;
        const DallasReading d = ReadDallasReader(ctx, port);
        body["dallas"] = DallasReadingJson(d);
        text += DallasReadingText(d);
        Note(text, d.outcome);
        keep("dallas", d.outcome);
    }
    {
        CardReaderAccess reader;
        const CardReaderReading m = reader.Read(ctx);
        body["msr"] = CardReaderReadingJson(m);
        text += CardReaderReadingText(m);
        Note(text, m.outcome);
        keep("msr", m.outcome);
    }
    {
        Json drawer;
        std::string drawerText;
        const Outcome o = DrawerStatusReport(drawer, drawerText);
        body["drawer"] = drawer;
        text += drawerText;
        Note(text, o);
        keep("drawer", o);
    }
    return first;
}

} // namespace duvid::cli
