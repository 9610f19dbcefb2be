#include "cli/profile_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "cli/platform.h"
#include "common/display.h"
#include "common/hex.h"
#include "common/nearest.h"

namespace duvid::cli {

namespace {

void ChangesText(std::string& text, const std::string& device, const std::vector<SettingChange>& changes)
{
    if (changes.empty()) {
        text += device + ": no change\n";
        return;
    }
    text += device + ":\n";
    for (const SettingChange& c : changes)
        text += "  " + c.setting + ": " + ForDisplay(c.from) + " -> " + ForDisplay(c.to) + "\n";
}

// The devices' keys in a list: "dallas, msr or drawer".
std::string DeviceKeys(const Devices& devices, const std::string& comma, const std::string& last)
{
    std::string out;
    for (size_t i = 0; i < devices.size(); ++i)
        out += (i == 0 ? "" : i + 1 == devices.size() ? last : comma) + devices[i]->Key();
    return out;
}

// The devices that --sections names ("dallas,msr"), each once.
Outcome ChooseSections(const Devices& devices, const std::string& sections, std::vector<Device*>& chosen)
{
    auto refuse = [&] {
        return Outcome::Fail(ExitStatus::BadInput, "--sections: \"" + sections + "\" is no list of " +
                                                       DeviceKeys(devices, ", ", " and ") +
                                                       ", each once, with commas between (such as dallas,msr)");
    };
    size_t start = 0;
    while (true) {
        const size_t comma = sections.find(',', start);
        const std::string key = sections.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Device* found = nullptr;
        for (const std::unique_ptr<Device>& d : devices)
            if (d->Key() == key)
                found = d.get();
        for (Device* c : chosen)
            if (c == found)
                return refuse();
        if (!found)
            return refuse();
        chosen.push_back(found);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
}

// A key that a JSON object has twice: the parser would keep one of them
// silently, and which one the user meant cannot be known.
struct DuplicateKey {
    // Thrown from inside the parser's callback and caught in ParseProfile. The type has no base
    // class, so the handlers for Json exceptions there cannot take it by mistake.
    std::string key;
};

// An object with more keys than any object of a profile has.
struct TooManyKeys {};
constexpr size_t kMaxKeysPerObject = 100;

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string PlainJsonMessage(const char* what)
{
    std::string m = what;
    // rfind from position 0 tests the start of the text and nothing further on.
    // "[json.exception.out_of_range.406] number overflow" becomes "number overflow"; a message
    // without the closing "] " stays whole.
    if (m.rfind("[json.exception.", 0) == 0) {
        const size_t end = m.find("] ");
        if (end != std::string::npos)
            m.erase(0, end + 2);
    }
    return m;
}

// Where the parser stopped and what it found there, in words: "line 2,
// column 7: unexpected \"x\"". byte counts the characters read, the one
// that stopped it included; past the end, the text ended too soon.
std::string WhereParsingStopped(const std::string& text, size_t byte)
{
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return "the text is empty";
    const size_t at = byte == 0 ? 0 : std::min(byte - 1, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::string place = "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) + ": ";
    if (at >= text.size())
        return place + "the text ends before the JSON does (a brace, bracket or quote is not closed)";
    const auto c = static_cast<unsigned char>(text[at]);
    std::string hex = "0x";
    AppendHexByte(hex, c);
    if (c < 0x20)
        return place + "a control character (" + hex + "); a text holds one only as an escape such as \\n";
    if (c >= 0x7F)
        return place + "unexpected byte " + hex;
    return place + "unexpected \"" + std::string(1, static_cast<char>(c)) + "\"";
}

Outcome TooLong(const std::string& file)
{
    return Outcome::Fail(ExitStatus::BadInput, file + ": longer than " + std::to_string(kMaxProfileBytes) +
                                                   " bytes; no profile is that long");
}

// Up to kMaxProfileBytes from a stream; false when there is more.
bool ReadBounded(std::istream& in, std::string& text)
{
    text.clear();
    char chunk[4096];
    // The loop may run one chunk past the limit, which is how an excess is noticed without reading
    // an endless stream. A text of exactly 1048576 bytes passes; one byte more returns false.
    while (in && text.size() <= kMaxProfileBytes) {
        in.read(chunk, sizeof chunk);
        // The last, short read sets the stream's fail state but still delivers bytes, so gcount is
        // taken before the loop tests the stream again.
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    return text.size() <= kMaxProfileBytes;
}

} // namespace

Outcome WriteProfileFile(const std::string& file, const std::string& text)
{
    std::string reason;
    if (!WriteFileWhole(file, text, reason))
        return Outcome::Fail(ExitStatus::Failure, file + ": cannot be written (" + reason + "); a file that was there "
                                                         "is left as it was");
    return {};
}

Outcome ReadProfileText(const std::string& file, std::istream& in, std::string& text)
{
    if (file == "-") {
        if (!ReadBounded(in, text))
            return TooLong("standard input");
        if (in.bad())
            return Outcome::Fail(ExitStatus::BadInput, "standard input: cannot be read");
        return {};
    }
    std::string reason;
    switch (ReadRegularFile(file, kMaxProfileBytes, text, reason)) {
    case FileRead::Read:
        return {};
    case FileRead::NotRegular:
        return Outcome::Fail(ExitStatus::BadInput, file + ": not a regular file; a profile is a file");
    case FileRead::TooLong:
        return TooLong(file);
    case FileRead::CannotRead:
        break;
    }
    return Outcome::Fail(ExitStatus::BadInput,
                         file + ": cannot be read" + (reason.empty() ? "" : " (" + reason + ")"));
}

Outcome ParseProfile(const std::string& where, const std::string& text, Devices& devices)
{
    Json j;
    try {
        // The keys of each object open now, innermost last; a set each, so
        // that an object of many keys is checked in linear time.
        std::vector<std::unordered_set<std::string>> open;
        j = Json::parse(text, [&open](int, Json::parse_event_t event, Json& parsed) {
            switch (event) {
            case Json::parse_event_t::object_start:
                open.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open.empty())
                    open.pop_back();
                break;
            case Json::parse_event_t::key: {
                const std::string key = parsed.get<std::string>();
                if (!open.empty() && !open.back().insert(key).second)
                    throw DuplicateKey{key};
                // The JSON object keeps its keys in order, and each new
                // one is looked for among those before it: a bound keeps
                // an object of a hundred thousand keys from taking minutes.
                if (!open.empty() && open.back().size() > kMaxKeysPerObject)
                    throw TooManyKeys{};
                break;
            }
            default:
                break;
            }
            return true;
        });
    } catch (const TooManyKeys&) {
        return Outcome::Fail(ExitStatus::BadInput, where + ": an object with more than " +
                                                       std::to_string(kMaxKeysPerObject) +
                                                       " keys; no object of a profile has that many");
    } catch (const DuplicateKey& d) {
        return Outcome::Fail(ExitStatus::BadInput, where + ": the key \"" + d.key + "\" is given twice in one object");
    } catch (const Json::out_of_range& e) {
        return Outcome::Fail(ExitStatus::BadInput, where + ": a number out of range: " + PlainJsonMessage(e.what()));
    } catch (const Json::parse_error& e) {
        return Outcome::Fail(ExitStatus::BadInput, where + ": no JSON: " + WhereParsingStopped(text, e.byte));
    } catch (const Json::exception& e) {
        return Outcome::Fail(ExitStatus::BadInput, where + ": no JSON: " + PlainJsonMessage(e.what()));
    }
    try {
        if (!j.is_object())
            return Outcome::Fail(ExitStatus::BadInput, where + ": a profile is a JSON object");
        const auto format = j.find("duvid-profile");
        if (format == j.end())
            return Outcome::Fail(ExitStatus::BadInput,
                                 where + ": no \"duvid-profile\": 1, which every profile starts with; is it one that "
                                         "duvid profile save wrote?");
        if (*format != kProfileFormat)
            return Outcome::Fail(ExitStatus::BadInput, where + ": \"duvid-profile\" must be 1 (the profile format)");
        for (const auto& [key, value] : j.items()) {
            if (key == "duvid-profile")
                continue;
            Device* device = nullptr;
            for (const std::unique_ptr<Device>& d : devices)
                if (d->Key() == key)
                    device = d.get();
            std::vector<std::string> keys{"duvid-profile"};
            for (const std::unique_ptr<Device>& d : devices)
                keys.push_back(d->Key());
            const Outcome o = device ? device->TakeSection(value, key)
                                     : Outcome::Fail(ExitStatus::BadInput, key + ": unknown section" + DidYouMean(key, keys));
            if (!o.ok())
                return Outcome::Fail(o.status, where + ": " + o.error);
        }
    } catch (const Json::exception& e) {
        // The section readers check every type before they take a value;
        // this is the guard for one they missed.
        return Outcome::Fail(ExitStatus::BadInput, where + ": " + PlainJsonMessage(e.what()));
    }
    for (const std::unique_ptr<Device>& d : devices)
        if (d->HasSection())
            return {};
    return Outcome::Fail(ExitStatus::BadInput, where + ": the profile has no section of a device (" +
                                                   DeviceKeys(devices, ", ", " or ") + ")");
}

namespace {

// How a message names the profile.
std::string ProfileName(const std::string& file)
{
    return file == "-" ? std::string("standard input") : file;
}

// The profile read and checked; bad input names the file and the place.
Outcome LoadProfile(const std::string& file, Devices& devices)
{
    std::string text;
    if (Outcome o = ReadProfileText(file, std::cin, text); !o.ok())
        return o;
    return ParseProfile(ProfileName(file), text, devices);
}

} // namespace

Outcome ProfileSave(Context& ctx, const std::string& file, const std::string& sections, Json& body,
                    std::string& text)
{
    // "-" is standard output, where the report of --json goes too: the
    // two would make one stream that is neither.
    if (file == "-" && ctx.json)
        return Outcome::Fail(ExitStatus::BadInput,
                             "FILE: \"-\" writes the profile on standard output, which --json takes for its "
                             "report; give a file name, or leave --json out");
    // Refused before any device is read: a FIFO would hold the command
    // until something reads it, and a device or a folder is no profile.
    if (file != "-" && WriteTargetOf(file) == FileTarget::NotRegular)
        return Outcome::Fail(ExitStatus::BadInput,
                             file + ": not a regular file; a profile is saved into a file of its own");
    Devices devices = AllDevices(ctx.port);
    std::vector<Device*> wanted;
    if (Outcome o = ChooseSections(devices, sections, wanted); !o.ok())
        return o;
    for (Device* d : wanted) {
        if (Outcome o = d->Read(ctx); !o.ok()) {
            body[d->Key()] = d->ReadingJson();
            return Outcome::Fail(o.status, d->Key() + ": " + o.error + "; no profile written");
        }
    }
    Json profile;
    profile["duvid-profile"] = kProfileFormat;
    // In the list's order, whatever the order of --sections.
    for (const std::unique_ptr<Device>& d : devices)
        for (Device* w : wanted)
            if (w == d.get())
                profile[d->Key()] = d->SettingsJson();
    const std::string saved = profile.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    body["file"] = file;
    body["profile"] = profile;
    if (file == "-") {
        // The profile is the command's output.
        text = saved;
        return {};
    }
    if (Outcome o = WriteProfileFile(file, saved); !o.ok())
        return o;
    text = "profile saved to " + file + "\n";
    return {};
}

Outcome ProfileApply(Context& ctx, const std::string& file, bool dryRun, bool noTracks, const WriteChoice& choice,
                     Json& body, std::string& text)
{
    Devices devices = AllDevices(ctx.port);
    if (Outcome o = LoadProfile(file, devices); !o.ok())
        return o;
    body["file"] = file;
    body["dryRun"] = dryRun;
    const ApplyChoice apply{noTracks};

    // Everything is read and checked before anything is written.
    std::vector<std::vector<SettingChange>> planned(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        Device& d = *devices[i];
        if (!d.HasSection())
            continue;
        if (Outcome o = d.Read(ctx); !o.ok()) {
            body[d.Key()] = d.ReadingJson();
            return Outcome::Fail(o.status, d.Key() + ": " + o.error + "; nothing written");
        }
        if (Outcome o = d.Plan(apply, planned[i]); !o.ok())
            return Outcome::Fail(o.status, ProfileName(file) + ": " + o.error);
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        const Device& d = *devices[i];
        if (!d.HasSection())
            continue;
        body[d.Key()] = {{"planned", ChangedJson(planned[i])}, {"written", false}, {"changed", Json::array()}};
        ChangesText(text, d.Key(), planned[i]);
    }
    if (dryRun) {
        text += "dry run: nothing written\n";
        return {};
    }
    // A device whose settings already match is not written at all, unless
    // forced; a device that is written gets only the commands that differ.
    for (size_t i = 0; i < devices.size(); ++i) {
        Device& d = *devices[i];
        if (!d.HasSection() || (planned[i].empty() && !choice.force))
            continue;
        std::string said;
        const Outcome o = d.Write(ctx, apply, choice, body[d.Key()], said);
        if (!o.ok())
            return Outcome::Fail(o.status, d.Key() + ": " + o.error);
        if (!said.empty())
            text += d.Key() + ": " + said + "\n";
    }
    return {};
}

} // namespace duvid::cli
