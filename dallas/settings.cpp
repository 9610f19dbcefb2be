#include "dallas/settings.h"

#include "common/hex.h"
#include "common/nearest.h"
#include "common/utf8.h"
#include "dallas/codetext.h"
#include "settings/forms.h"

namespace duvid::dallas {

using settings::Bad;
using settings::BoolJson;
using settings::Field;
using settings::Json;
using settings::JsonForm;
using settings::MakeOption;
using settings::MakeSetting;
using settings::OnOff;
using settings::ParseOnOff;

Outcome ParseCode(const std::string& option, const std::string& value, CodeChoice& code)
{
    if (value == "default") {
        code = {false, {}};
        return {};
    }
    size_t bad = 0;
    const auto latin1 = utf8::ToLatin1(value, &bad);
    if (!latin1)
        return Outcome::Fail(ExitStatus::BadInput,
                             option + ": the character at byte " + std::to_string(bad) +
                                 " is no single code byte (the reader takes U+0000 to U+00FF, or \\x00 to \\xFF)");
    const std::vector<uint8_t> bytes = ParseCodeText(*latin1);
    if (bytes.size() > kMaxCodeBytes)
        return Outcome::Fail(ExitStatus::BadInput, option + ": the code is " + std::to_string(bytes.size()) +
                                                       " bytes long; the reader takes at most 10");
    code = {true, value};
    return {};
}

std::optional<std::vector<uint8_t>> CodeBytes(const std::string& text)
{
    const auto latin1 = utf8::ToLatin1(text);
    if (!latin1)
        return std::nullopt;
    return ParseCodeText(*latin1);
}

namespace {

// A SET command as the table's carriers number it.
int Id(SetCommand c)
{
    return static_cast<int>(c);
}

std::string CodeText(const CodeChoice& c)
{
    return c.user ? "user \"" + c.text + "\"" : "default";
}

const JsonForm<CodeChoice> kCodeJson{
    [](const CodeChoice& c) {
        Json j;
        if (c.user) {
            j["mode"] = "user";
            j["code"] = c.text;
        } else {
            j["mode"] = "default";
        }
        return j;
    },
    [](const Json& j, const std::string& where, CodeChoice& out) -> Outcome {
        if (!j.is_object() || !j.contains("mode") || !j["mode"].is_string())
            return Outcome::Fail(ExitStatus::BadInput,
                                 where + ": must be {\"mode\": \"default\"} or {\"mode\": \"user\", \"code\": TEXT}");
        for (const auto& [key, value] : j.items())
            if (key != "mode" && key != "code")
                return Outcome::Fail(ExitStatus::BadInput,
                                     where + ": unknown key \"" + key + "\"" + DidYouMean(key, {"mode", "code"}));
        const std::string mode = j["mode"].get<std::string>();
        if (mode == "default") {
            out = CodeChoice{false, {}};
            return {};
        }
        if (mode != "user")
            return Outcome::Fail(ExitStatus::BadInput, where + ".mode: \"" + mode + "\" is neither default nor user");
        if (!j.contains("code") || !j["code"].is_string())
            return Outcome::Fail(ExitStatus::BadInput, where + ".code: a user-defined code needs its text");
        CodeChoice c;
        // "default" as a text is a code of seven letters here: the mode says
        // which it is.
        const std::string text = j["code"].get<std::string>();
        if (Outcome o = ParseCode(where + ".code", text == "default" ? std::string("\\x64efault") : text, c); !o.ok())
            return o;
        out = CodeChoice{true, text};
        return {};
    }};

// A code's mode and text in the record. The default keeps the text, as the
// page's field does.
Field<Settings, CodeChoice> CodeField(const char* key, int Settings::*mode, std::string Settings::*text)
{
    return {key, [mode, text](const Settings& v) { return CodeChoice{v.*mode == 1, v.*text}; },
            [mode, text](Settings& v, const CodeChoice& c) {
                v.*mode = c.user ? 1 : 0;
                if (c.user)
                    v.*text = c.text;
            }};
}

Field<Settings, bool> SwitchField(const char* key, bool Settings::*member)
{
    return {key, [member](const Settings& v) { return v.*member; },
            [member](Settings& v, const bool& on) { v.*member = on; }};
}

// Two codes are the same when the reader is sent the same bytes for them,
// however each is spelt ("A" and "\x41"); a default code is the default
// whatever text the field keeps.
std::function<bool(const Settings&, const Settings&)> SameCode(const Field<Settings, CodeChoice>& f)
{
    return [f](const Settings& a, const Settings& b) {
        const CodeChoice x = f.get(a);
        const CodeChoice y = f.get(b);
        if (x.user != y.user)
            return false;
        if (!x.user)
            return true;
        const auto bx = utf8::ToLatin1(x.text);
        const auto by = utf8::ToLatin1(y.text);
        if (!bx || !by)
            return x.text == y.text;
        return ParseCodeText(*bx) == ParseCodeText(*by);
    };
}

settings::Table<Settings> MakeDallasTable()
{
    const auto enable = SwitchField("enable", &Settings::enableDallas);
    const auto prefix = CodeField("prefix", &Settings::prefixMode, &Settings::prefixText);
    const auto suffix = CodeField("suffix", &Settings::suffixMode, &Settings::suffixText);
    const auto removal = SwitchField("removal", &Settings::removalEnable);
    const auto removalCode = CodeField("removalCode", &Settings::removalMode, &Settings::removalText);
    const auto checksum = SwitchField("checksum", &Settings::addChecksum);
    // ASCII mode on firmware without it is refused: the page never offers
    // it there. Off stays off.
    const Field<Settings, bool> ascii{
        "ascii", [](const Settings& v) { return v.asciiMode; },
        [](Settings& v, const bool& on) { v.asciiMode = on && v.asciiSupported; },
        [](const Settings& held, const bool& on) {
            return on && !held.asciiSupported
                       ? std::string("the reader's firmware has no ASCII mode (it needs STD 2.02 or later)")
                       : std::string();
        }};

    settings::Table<Settings> t;
    t.settings = {
        MakeSetting(enable, {"enable"}, BoolJson(), OnOff).CarriedBy(Id(SetCommand::DallasEnable)),
        MakeSetting(prefix, {"prefix"}, kCodeJson, CodeText, SameCode(prefix)).CarriedBy(Id(SetCommand::Prefix)),
        MakeSetting(suffix, {"suffix"}, kCodeJson, CodeText, SameCode(suffix)).CarriedBy(Id(SetCommand::Suffix)),
        MakeSetting(removal, {"removal"}, BoolJson(), OnOff).CarriedBy(Id(SetCommand::RemovalEnable)),
        MakeSetting(removalCode, {"removalCode"}, kCodeJson, CodeText, SameCode(removalCode))
            .CarriedBy(Id(SetCommand::RemovalCode)),
        MakeSetting(checksum, {"checksum"}, BoolJson(), OnOff).CarriedBy(Id(SetCommand::Checksum)),
        // Firmware without ASCII mode holds it off; it is no change there.
        MakeSetting(ascii, {"ascii"}, BoolJson(), OnOff,
                    [](const Settings& now, const Settings& then) {
                        return !now.asciiSupported || now.asciiMode == then.asciiMode;
                    })
            .CarriedBy(Id(SetCommand::AsciiMode)),
    };
    t.options = {
        MakeOption(enable, {"--enable", "on|off", "Dallas reading"}, ParseOnOff),
        MakeOption(prefix, {"--prefix", "CODE|default", "the prefix: a code (\\x.. escapes) or default"}, ParseCode),
        MakeOption(suffix, {"--suffix", "CODE|default", "the suffix"}, ParseCode),
        MakeOption(removal, {"--removal", "on|off", "the removal code"}, ParseOnOff),
        MakeOption(removalCode, {"--removal-code", "CODE|default", "the removal code's code"}, ParseCode),
        MakeOption(checksum, {"--checksum", "on|off", "a checksum at the end of the data"}, ParseOnOff),
        MakeOption(ascii, {"--ascii", "on|off", "ASCII mode (firmware STD 2.02 or later)"}, ParseOnOff),
    };
    // The switches have always been checked before the codes.
    t.checkOrder = {"--enable", "--removal", "--checksum", "--ascii", "--prefix", "--suffix", "--removal-code"};
    auto code = [](const Field<Settings, CodeChoice>& f) {
        return [f](const Settings& v) { return CodeText(f.get(v)); };
    };
    t.show = {
        {"  dallas        ", [](const Settings& v) { return OnOff(v.enableDallas); }},
        {"  prefix        ", code(prefix)},
        {"  suffix        ", code(suffix)},
        {"  removal       ", [](const Settings& v) { return OnOff(v.removalEnable); }},
        {"  removal code  ", code(removalCode)},
        {"  checksum      ", [](const Settings& v) { return OnOff(v.addChecksum); }},
        {"  ascii mode    ",
         [](const Settings& v) {
             return v.asciiSupported ? OnOff(v.asciiMode) : std::string("not in this firmware");
         }},
    };
    return t;
}

} // namespace

const settings::Table<Settings>& SettingsTable()
{
    static const settings::Table<Settings> table = MakeDallasTable();
    return table;
}

std::vector<std::string> SettingsOf(SetCommand command)
{
    return settings::SettingsOf(SettingsTable(), Id(command));
}

std::vector<SetCommand> CommandsToWrite(const Settings& held, const Settings& wanted)
{
    static const std::vector<SetCommand> order{SetCommand::DallasEnable,  SetCommand::Prefix,
                                               SetCommand::Suffix,        SetCommand::RemovalEnable,
                                               SetCommand::RemovalCode,   SetCommand::Checksum,
                                               SetCommand::AsciiMode};
    return settings::CommandsCarryingChanges(
        SettingsTable(), order, Id, held, wanted);
}

Settings HeldAfter(const Settings& before, const Settings& wanted, const std::vector<SetCommand>& acknowledged)
{
    std::vector<int> ids;
    for (SetCommand c : acknowledged)
        ids.push_back(Id(c));
    return settings::HeldAfter(SettingsTable(), before, wanted, ids);
}

const settings::WriteRules<Settings, SetCommand>& WriteRules()
{
    static const settings::WriteRules<Settings, SetCommand> rules{
        SettingsOf, CommandsToWrite, HeldAfter, [](const SetCommand& c) {
            const uint8_t code = SetCommandCode(c);
            return HexBytes(std::span<const uint8_t>(&code, 1));
        }};
    return rules;
}

} // namespace duvid::dallas
