#include "cli/profile_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "cli/cardreader_link.h"
#include "cli/dallas.h"
#include "cli/platform.h"
#include "common/hex.h"
#include "cli/cardreader.h"
#include "cardreader/pair_rules.h"
#include "cardreader/settings.h"
#include "serial/Ports.h"

namespace duvid::cli {

namespace {

void ChangesText(std::string& text, const char* device, const std::vector<SettingChange>& changes)
{
    if (changes.empty()) {
        text += std::string(device) + ": no change\n";
        return;
    }
    text += std::string(device) + ":\n";
    for (const SettingChange& c : changes)
        text += "  " + c.setting + ": " + c.from + " -> " + c.to + "\n";
}

// What a device's write did, beside the changes the profile meant: the
// write's report, the messages, and the settings the read-back shows.
template <typename S>
void PutAppliedJson(Json& j, const WriteReport<S>& w, const Json& settingsJson)
{
    PutWriteReport(j, w);
    j["messages"] = w.messages;
    if (w.verified)
        j["settings"] = settingsJson;
}

// A key that a JSON object has twice: the parser would keep one of them
// silently, and which one the user meant cannot be known.
struct DuplicateKey {
    std::string key;
};

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string PlainJsonMessage(const char* what)
{
    std::string m = what;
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

// The system's words for an errno value ("No such file or directory").
std::string SystemReason(int error)
{
    if (error == 0)
        return "the system gave no reason";
    return std::strerror(error);
}

// Up to kMaxProfileBytes from a stream; false when there is more.
bool ReadBounded(std::istream& in, std::string& text)
{
    text.clear();
    char chunk[4096];
    while (in && text.size() <= kMaxProfileBytes) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    return text.size() <= kMaxProfileBytes;
}

} // namespace

Outcome WriteProfileFile(const std::string& file, const std::string& text)
{
    errno = 0;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return Outcome::Fail(ExitStatus::Failure, file + ": cannot be written (" + SystemReason(errno) + ")");
    const size_t written = std::fwrite(text.data(), 1, text.size(), f);
    const int writeError = written == text.size() ? 0 : errno;
    // A full disk may show only when the buffer goes out.
    const bool closed = std::fclose(f) == 0;
    const int error = writeError ? writeError : closed ? 0 : errno;
    if (written != text.size() || !closed)
        return Outcome::Fail(ExitStatus::Failure, file + ": cannot be written (" + SystemReason(error) + ")");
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

Outcome ParseProfile(const std::string& where, const std::string& text, std::optional<DallasChanges>& dallas,
                     std::optional<CardReaderChanges>& msr)
{
    dallas.reset();
    msr.reset();
    Json j;
    try {
        // The keys of each object open now, innermost last.
        std::vector<std::vector<std::string>> open;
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
                if (!open.empty()) {
                    std::vector<std::string>& keys = open.back();
                    for (const std::string& k : keys)
                        if (k == key)
                            throw DuplicateKey{key};
                    keys.push_back(key);
                }
                break;
            }
            default:
                break;
            }
            return true;
        });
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
        if (format == j.end() || *format != kProfileFormat)
            return Outcome::Fail(ExitStatus::BadInput, where + ": \"duvid-profile\" must be 1 (the profile format)");
        for (const auto& [key, value] : j.items()) {
            Outcome o;
            if (key == "dallas") {
                dallas.emplace();
                o = DallasChangesFromJson(value, "dallas", *dallas);
            } else if (key == "msr") {
                msr.emplace();
                o = CardReaderChangesFromJson(value, "msr", *msr);
            } else if (key != "duvid-profile") {
                o = Outcome::Fail(ExitStatus::BadInput, key + ": unknown section");
            }
            if (!o.ok())
                return Outcome::Fail(o.status, where + ": " + o.error);
        }
    } catch (const Json::exception& e) {
        // The section readers check every type before they take a value;
        // this is the guard for one they missed.
        return Outcome::Fail(ExitStatus::BadInput, where + ": " + PlainJsonMessage(e.what()));
    }
    if (!dallas && !msr)
        return Outcome::Fail(ExitStatus::BadInput, where + ": the profile has neither a dallas nor an msr section");
    return {};
}

namespace {

// How a message names the profile.
std::string ProfileName(const std::string& file)
{
    return file == "-" ? std::string("standard input") : file;
}

// The profile read and checked; bad input names the file and the place.
Outcome LoadProfile(const std::string& file, std::optional<DallasChanges>& dallas, std::optional<CardReaderChanges>& msr)
{
    std::string text;
    if (Outcome o = ReadProfileText(file, std::cin, text); !o.ok())
        return o;
    return ParseProfile(ProfileName(file), text, dallas, msr);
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
    bool wantDallas = false;
    bool wantCardReader = false;
    if (sections == "dallas,msr" || sections == "msr,dallas")
        wantDallas = wantCardReader = true;
    else if (sections == "dallas")
        wantDallas = true;
    else if (sections == "msr")
        wantCardReader = true;
    else
        return Outcome::Fail(ExitStatus::BadInput,
                             "--sections: \"" + sections + "\" is none of dallas, msr and dallas,msr");

    DallasReading d;
    if (wantDallas) {
        CPorts port;
        d = ReadDallasReader(ctx, port);
        if (!d.outcome.ok()) {
            body["dallas"] = DallasReadingJson(d);
            return Outcome::Fail(d.outcome.status, "dallas: " + d.outcome.error + "; no profile written");
        }
    }
    CardReaderReading m;
    if (wantCardReader) {
        CardReaderAccess reader;
        m = reader.Read(ctx);
        if (!m.outcome.ok()) {
            body["msr"] = CardReaderReadingJson(m);
            return Outcome::Fail(m.outcome.status, "msr: " + m.outcome.error + "; no profile written");
        }
    }
    Json profile;
    profile["duvid-profile"] = kProfileFormat;
    if (wantDallas)
        profile["dallas"] = DallasSettingsJson(d.values);
    if (wantCardReader)
        profile["msr"] = CardReaderSettingsJson(m.settings);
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
    std::optional<DallasChanges> dallasChanges;
    std::optional<CardReaderChanges> msrChanges;
    if (Outcome o = LoadProfile(file, dallasChanges, msrChanges); !o.ok())
        return o;
    body["file"] = file;
    body["dryRun"] = dryRun;

    // Everything is read and checked before anything is written.
    CPorts port;
    DallasReading dallas;
    dallas::Settings dallasWanted;
    std::vector<SettingChange> dallasDiff;
    if (dallasChanges) {
        dallas = ReadDallasReader(ctx, port);
        if (!dallas.outcome.ok()) {
            body["dallas"] = DallasReadingJson(dallas);
            return Outcome::Fail(dallas.outcome.status, "dallas: " + dallas.outcome.error + "; nothing written");
        }
        dallasWanted = dallas.values;
        if (Outcome o = ApplyDallasChanges(*dallasChanges, dallasWanted); !o.ok())
            return Outcome::Fail(o.status, ProfileName(file) + ": " + o.error);
        dallasDiff = DiffDallas(dallas.values, dallasWanted);
    }
    CardReaderAccess reader;
    CardReaderReading msr;
    cardreader::Settings msrWanted;
    std::vector<SettingChange> msrDiff;
    if (msrChanges) {
        msr = reader.Read(ctx);
        if (!msr.outcome.ok()) {
            body["msr"] = CardReaderReadingJson(msr);
            return Outcome::Fail(msr.outcome.status, "msr: " + msr.outcome.error + "; nothing written");
        }
        msrWanted = msr.settings;
        ApplyCardReaderChanges(*msrChanges, msrWanted);
        if (Outcome o = ApplyTrackPairRules(msr.settings, ProfilePairRules(*msrChanges, "msr"), msrWanted); !o.ok())
            return Outcome::Fail(o.status, ProfileName(file) + ": " + o.error);
        msrDiff = DiffCardReader(msr.settings, cardreader::SettingsAfterWrite(msr.settings, msrWanted));
        if (!msrDiff.empty())
            if (Outcome o = CheckTracks(msrWanted, noTracks, "--allow-no-tracks"); !o.ok())
                return Outcome::Fail(o.status, ProfileName(file) + ": msr.tracks: " + o.error);
    }

    if (dallasChanges) {
        body["dallas"] = {{"planned", ChangedJson(dallasDiff)}, {"written", false}, {"changed", Json::array()}};
        ChangesText(text, "dallas", dallasDiff);
    }
    if (msrChanges) {
        body["msr"] = {{"planned", ChangedJson(msrDiff)}, {"written", false}, {"changed", Json::array()}};
        ChangesText(text, "msr", msrDiff);
    }
    if (dryRun) {
        text += "dry run: nothing written\n";
        return {};
    }
    // A device whose settings already match is not written at all, unless
    // forced; a device that is written gets only the commands that differ.
    if (dallasChanges && (!dallasDiff.empty() || choice.force)) {
        const DallasWriteReport w = WriteDallasChecked(ctx, port, dallas, dallasWanted,
                                                       settings::ChangedKeys(*dallasChanges), choice);
        PutAppliedJson(body["dallas"], w, DallasSettingsJson(w.settings));
        if (!w.outcome.ok())
            return Outcome::Fail(w.outcome.status, "dallas: " + w.outcome.error);
        if (w.written)
            text += "dallas: Setup complete!\n";
    }
    if (msrChanges && (!msrDiff.empty() || choice.force)) {
        const CardReaderWriteReport w = WriteCardReaderChecked(ctx, reader, msr, msrWanted, noTracks,
                                                 settings::ChangedKeys(*msrChanges), msrWanted, choice);
        PutAppliedJson(body["msr"], w, CardReaderSettingsJson(w.settings));
        if (!w.outcome.ok())
            return Outcome::Fail(w.outcome.status, "msr: " + w.outcome.error);
        if (w.written)
            text += "msr: Setup complete!\n";
    }
    return {};
}

} // namespace duvid::cli
