// The three settings tables through the generic model: every setting goes
// from JSON to a change, into a record and back to the same JSON, alone and
// all together; unknown keys are refused; an option and the JSON of the
// same setting give the same record; a refusal against the device's record
// names where the value came from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cardreader/settings.h"
#include "dallas/settings.h"
#include "drawer/settings.h"

namespace {

using namespace duvid;
using settings::Json;
using settings::SettingChange;
namespace cr = duvid::cardreader;
namespace dallas = duvid::dallas;

// Two records of each device that differ in every setting.
cr::Settings CardReaderA()
{
    cr::Settings s = duvid::cardreader::FactorySettings({});
    return s;
}

cr::Settings CardReaderB()
{
    cr::Settings s;
    s.trackPair = 1;
    s.track1 = false;
    s.track2 = s.track3 = true;
    s.useStartSentinel = false;
    s.startSentinel1 = "!";
    s.startSentinel2 = "#";
    s.startSentinel3 = "$";
    s.useEndSentinel = false;
    s.endSentinel1 = "+";
    s.endSentinel2 = "-";
    s.endSentinel3 = "=";
    s.useCR = false;
    s.cr1 = s.cr2 = false;
    s.cr3 = true;
    s.useErrorCode = false;
    s.errorCode = "X\xE9";  // the reader's bytes: U+00E9 is one byte
    return s;
}

dallas::Settings DallasA()
{
    dallas::Settings v;
    v.asciiSupported = true;
    v.prefixMode = 1;
    v.prefixText = "P\\x02";
    v.suffixMode = 0;
    v.removalMode = 1;
    v.removalText = "R";
    return v;
}

dallas::Settings DallasB()
{
    dallas::Settings v;
    v.asciiSupported = true;
    v.enableDallas = false;
    v.prefixMode = 0;
    v.suffixMode = 1;
    v.suffixText = "\xC3\xA9";  // é
    v.removalEnable = false;
    v.removalMode = 1;
    v.removalText = "default";  // a code of seven letters, not the default
    v.addChecksum = false;
    v.asciiMode = true;
    return v;
}

drawer::Settings DrawerA()
{
    return {duvid::drawer::Supply::V12};
}

drawer::Settings DrawerB()
{
    return {duvid::drawer::Supply::V24};
}

template <typename S>
std::set<std::string> Keys(const settings::Table<S>& table)
{
    std::set<std::string> keys;
    for (const settings::Setting<S>& s : table.settings)
        keys.insert(s.key);
    return keys;
}

template <typename S>
std::vector<std::string> DiffKeys(const settings::Table<S>& table, const S& a, const S& b)
{
    std::vector<std::string> keys;
    for (const SettingChange& c : settings::Diff(table, a, b))
        keys.push_back(c.setting);
    return keys;
}

// The settings object holding only the one setting, as record has it.
template <typename S>
Json OnlySetting(const settings::Setting<S>& setting, const S& record)
{
    Json j = Json::object();
    Json* at = &j;
    for (const std::string& k : setting.jsonPath)
        at = &(*at)[k];
    *at = setting.toJson(record);
    return j;
}

template <typename S>
void ExpectRoundTrips(const settings::Table<S>& table, const S& a, const S& b)
{
    ASSERT_EQ(DiffKeys(table, a, b).size(), table.settings.size()) << "the two records must differ in every setting";

    // All together: b's JSON read over a gives b's JSON back.
    const Json all = settings::SettingsJson(table, b);
    settings::Changes<S> changes;
    ASSERT_TRUE(settings::ChangesFromJson(table, all, "x", changes).ok()) << all.dump();
    std::set<std::string> changed;
    for (const settings::Change<S>& c : changes)
        changed.insert(c.key);
    EXPECT_EQ(changed, Keys(table));
    S record = a;
    ASSERT_TRUE(settings::ApplyChanges(changes, record).ok());
    EXPECT_EQ(settings::SettingsJson(table, record), all);
    EXPECT_TRUE(settings::Diff(table, record, b).empty());

    // One at a time: each changes its own setting and no other.
    for (const settings::Setting<S>& s : table.settings) {
        const Json one = OnlySetting(s, b);
        settings::Changes<S> c;
        ASSERT_TRUE(settings::ChangesFromJson(table, one, "x", c).ok()) << one.dump();
        ASSERT_EQ(c.size(), 1u) << one.dump();
        EXPECT_EQ(c[0].key, s.key);
        S r = a;
        ASSERT_TRUE(settings::ApplyChanges(c, r).ok());
        EXPECT_EQ(DiffKeys(table, a, r), std::vector<std::string>{s.key}) << one.dump();
        EXPECT_EQ(s.toJson(r), s.toJson(b)) << s.key;
    }
}

TEST(SettingsTables, EverySettingRoundTripsThroughJsonAloneAndTogether)
{
    {
        SCOPED_TRACE("card reader");
        ExpectRoundTrips(cr::SettingsTable(), CardReaderA(), CardReaderB());
        ExpectRoundTrips(cr::SettingsTable(), CardReaderB(), CardReaderA());
    }
    {
        SCOPED_TRACE("dallas");
        ExpectRoundTrips(dallas::SettingsTable(), DallasA(), DallasB());
        ExpectRoundTrips(dallas::SettingsTable(), DallasB(), DallasA());
    }
    {
        SCOPED_TRACE("drawer");
        ExpectRoundTrips(drawer::SettingsTable(), DrawerA(), DrawerB());
    }
}

template <typename S>
void ExpectUnknownKeysRefused(const settings::Table<S>& table)
{
    std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"frob", true}}, "dev.frob: unknown setting"},
    };
    for (const settings::JsonGroup& g : table.groups)
        cases.push_back({Json{{g.key, {{"frob", true}}}}, "dev." + g.key + ".frob: unknown key"});
    for (const auto& [j, error] : cases) {
        settings::Changes<S> c;
        const Outcome o = settings::ChangesFromJson(table, j, "dev", c);
        EXPECT_EQ(o.status, ExitStatus::BadInput) << j.dump();
        EXPECT_EQ(o.error, error);
    }
}

TEST(SettingsTables, UnknownKeysAreRefused)
{
    ExpectUnknownKeysRefused(cr::SettingsTable());
    ExpectUnknownKeysRefused(dallas::SettingsTable());
    ExpectUnknownKeysRefused(drawer::SettingsTable());
}

// An option's value and the JSON of the same setting, over the same record.
struct FormCase {
    const char* option;
    const char* value;
    const char* json;  // the settings object
};

template <typename S>
void ExpectFormsAgree(const settings::Table<S>& table, const S& base, const std::vector<FormCase>& cases)
{
    std::set<std::string> covered;
    for (const FormCase& f : cases) {
        SCOPED_TRACE(std::string(f.option) + " " + f.value);
        covered.insert(f.option);
        settings::OptionValues values;
        values[f.option] = f.value;
        settings::Changes<S> byOption, byJson;
        ASSERT_TRUE(settings::ChangesFromOptions(table, values, byOption).ok());
        ASSERT_TRUE(settings::ChangesFromJson(table, Json::parse(f.json), "x", byJson).ok());
        ASSERT_EQ(byOption.size(), 1u);
        ASSERT_EQ(byJson.size(), 1u);
        EXPECT_EQ(byOption[0].key, byJson[0].key);
        S viaOption = base, viaJson = base;
        ASSERT_TRUE(settings::ApplyChanges(byOption, viaOption).ok());
        ASSERT_TRUE(settings::ApplyChanges(byJson, viaJson).ok());
        EXPECT_EQ(settings::SettingsJson(table, viaOption), settings::SettingsJson(table, viaJson));
        EXPECT_FALSE(settings::Diff(table, base, viaOption).empty()) << "the case changes nothing";
    }
    for (const settings::Option<S>& o : table.options)
        EXPECT_TRUE(covered.count(o.text.name)) << o.text.name << " has no case";
}

TEST(SettingsTables, AnOptionAndTheJsonOfItsSettingGiveTheSameRecord)
{
    ExpectFormsAgree(cr::SettingsTable(), CardReaderA(),
                     {
                         {"--track-pair", "2/3", R"({"trackPair": "2/3"})"},
                         {"--tracks", "1,3", R"({"tracks": [true, false, true]})"},
                         {"--tracks", "none", R"({"tracks": [false, false, false]})"},
                         {"--start-sentinel", "off", R"({"startSentinel": {"on": false}})"},
                         {"--end-sentinel", "off", R"({"endSentinel": {"on": false}})"},
                         {"--start1", "!", R"({"startSentinel": {"chars": ["!", ";", ";"]}})"},
                         {"--start2", "!", R"({"startSentinel": {"chars": ["%", "!", ";"]}})"},
                         {"--start3", "!", R"({"startSentinel": {"chars": ["%", ";", "!"]}})"},
                         {"--end1", "!", R"({"endSentinel": {"chars": ["!", "?", "?"]}})"},
                         {"--end2", "!", R"({"endSentinel": {"chars": ["?", "!", "?"]}})"},
                         {"--end3", "!", R"({"endSentinel": {"chars": ["?", "?", "!"]}})"},
                         {"--cr", "off", R"({"carriageReturn": {"on": false}})"},
                         {"--cr-tracks", "2", R"({"carriageReturn": {"tracks": [false, true, false]}})"},
                         {"--error-code", "off", R"({"errorCode": {"on": false}})"},
                         {"--error-code-text", "X\xC3\xA9", R"({"errorCode": {"code": "X\u00e9"}})"},
                     });
    ExpectFormsAgree(dallas::SettingsTable(), DallasA(),
                     {
                         {"--enable", "off", R"({"enable": false})"},
                         {"--prefix", "default", R"({"prefix": {"mode": "default"}})"},
                         {"--prefix", "Q\\x03", R"({"prefix": {"mode": "user", "code": "Q\\x03"}})"},
                         {"--suffix", "S", R"({"suffix": {"mode": "user", "code": "S"}})"},
                         {"--removal", "off", R"({"removal": false})"},
                         {"--removal-code", "default", R"({"removalCode": {"mode": "default"}})"},
                         {"--checksum", "off", R"({"checksum": false})"},
                         {"--ascii", "on", R"({"ascii": true})"},
                     });
    ExpectFormsAgree(drawer::SettingsTable(), DrawerA(), {{"VOLTS", "24", R"({"supplyVoltage": 24})"}});
}

TEST(SettingsTables, AsciiModeOnFirmwareWithoutItIsRefusedNamingWhereItCameFrom)
{
    dallas::Settings old;
    old.asciiSupported = false;
    settings::OptionValues values;
    values["--ascii"] = "on";
    settings::Changes<dallas::Settings> byOption, byJson;
    ASSERT_TRUE(settings::ChangesFromOptions(dallas::SettingsTable(), values, byOption).ok());
    ASSERT_TRUE(settings::ChangesFromJson(dallas::SettingsTable(), Json{{"ascii", true}}, "dallas", byJson).ok());
    dallas::Settings r = old;
    EXPECT_EQ(settings::ApplyChanges(byOption, r).error,
              "--ascii: the reader's firmware has no ASCII mode (it needs STD 2.02 or later)");
    EXPECT_EQ(settings::ApplyChanges(byJson, r).error,
              "dallas.ascii: the reader's firmware has no ASCII mode (it needs STD 2.02 or later)");

    // Off is no change there, and is not listed as one.
    values["--ascii"] = "off";
    settings::Changes<dallas::Settings> off;
    ASSERT_TRUE(settings::ChangesFromOptions(dallas::SettingsTable(), values, off).ok());
    r = old;
    EXPECT_TRUE(settings::ApplyChanges(off, r).ok());
    EXPECT_FALSE(r.asciiMode);
    dallas::Settings on = old;
    on.asciiMode = true;
    EXPECT_TRUE(settings::Diff(dallas::SettingsTable(), old, on).empty());
}

} // namespace
