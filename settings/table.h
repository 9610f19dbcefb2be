#pragma once
// A device's settings, each described once in a table, and the functions
// that every front end drives from it: the options (their names, help and
// the check of what was typed), the checked changes they give, a profile's
// object read into changes, the settings as JSON, the lines of a show, the
// changes applied to a record, and the list of what differs between two
// records. Each device folder holds its own table (dallas/settings.h,
// cardreader/settings.h, drawer/settings.h); the command line adds its
// options to CLI11 (cli/settings_model.h).
//
// A table is built from typed fields (Field<S, T>: where a value of type T
// sits in the record S); a setting adds its JSON place and forms and its
// text to a field, an option adds its name, help and the check of what was
// typed. Everything past that is type-erased, so that one table holds
// settings of different types.
//
// The forms of one setting differ between the places (on|off on the command
// line, true/false in JSON, "on"/"off" in the text of a change): each is
// given where it is used. A change in the JSON output carries the JSON form.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/nearest.h"
#include "common/outcome.h"

namespace duvid::settings {

using Json = nlohmann::ordered_json;

// One setting that differs: its name and both values, as text (for people)
// and as JSON in the form the settings object gives them (for scripts).
struct SettingChange {
    std::string setting;
    std::string from;
    std::string to;
    Json fromValue;
    Json toValue;
};

// Bad input at a place: "--tracks: ...", "msr.tracks[1]: ...".
Outcome Bad(const std::string& where, const std::string& why);

// One change to a record, its value checked when it was read. Applying it
// may still refuse it against what the device holds (ASCII mode on a
// Dallas reader whose firmware has none); the refusal names where the
// value came from.
template <typename S>
struct Change {
    std::string key;  // the setting it changes
    std::function<Outcome(S&)> apply;
};
template <typename S>
using Changes = std::vector<Change<S>>;

// Where a value of type T sits in the record S. Several fields may make up
// one setting (the start sentinel of one track, of all three).
template <typename S, typename T>
struct Field {
    std::string key;  // the setting's key, as the change list names it
    std::function<T(const S&)> get;
    std::function<void(S&, const T&)> set;
    // Why the value cannot be written over what held says (empty: it can).
    std::function<std::string(const S& held, const T& value)> refuse = {};

    Change<S> ChangeTo(const T& value, const std::string& where) const
    {
        return {key, [field = *this, value, where](S& s) -> Outcome {
                    if (field.refuse)
                        if (const std::string why = field.refuse(s, value); !why.empty())
                            return Bad(where, why);
                    field.set(s, value);
                    return {};
                }};
    }
};

// How a value of type T stands in JSON: written, and read back checked.
template <typename T>
struct JsonForm {
    std::function<Json(const T&)> write;
    std::function<Outcome(const Json& j, const std::string& where, T& value)> read;
};

// One setting: its key, its place in the settings object, its JSON and text
// forms, and when two records hold the same.
template <typename S>
struct Setting {
    // A write command that carries (a part of) the setting: its id in the
    // device's own numbering (a command code), and what a device that
    // acknowledged it holds of the setting: to takes that part from from.
    struct Carrier {
        int command;
        std::function<void(S& to, const S& from)> copy;
    };

    std::string key;                    // "startSentinel.on", "prefix"
    std::vector<std::string> jsonPath;  // {"startSentinel", "on"}, {"prefix"}
    std::function<Json(const S&)> toJson;
    std::function<Outcome(const Json& j, const std::string& where, Change<S>& change)> fromJson;
    std::function<std::string(const S&)> text;  // the change list's form
    std::function<bool(const S& now, const S& then)> same;
    // The whole setting taken from another record.
    std::function<void(S& to, const S& from)> copy;
    std::vector<Carrier> carriers;

    // The command carries the whole setting.
    Setting CarriedBy(int command) &&
    {
        carriers.push_back({command, copy});
        return std::move(*this);
    }
    // The command carries the part of the setting in field (one track's
    // sentinel of the three).
    template <typename T>
    Setting CarriedBy(int command, const Field<S, T>& part) &&
    {
        carriers.push_back({command, [part](S& to, const S& from) { part.set(to, part.get(from)); }});
        return std::move(*this);
    }
};

// A setting over a field. same: when the two records hold the same value;
// by default, when their texts are equal.
template <typename S, typename T>
Setting<S> MakeSetting(const Field<S, T>& field, std::vector<std::string> jsonPath, const JsonForm<T>& json,
                       std::type_identity_t<std::function<std::string(const T&)>> text,
                       std::type_identity_t<std::function<bool(const S& now, const S& then)>> same = {})
{
    Setting<S> s;
    s.key = field.key;
    s.jsonPath = std::move(jsonPath);
    s.toJson = [field, json](const S& record) { return json.write(field.get(record)); };
    s.fromJson = [field, json](const Json& j, const std::string& where, Change<S>& change) -> Outcome {
        T value{};
        if (Outcome o = json.read(j, where, value); !o.ok())
            return o;
        change = field.ChangeTo(value, where);
        return {};
    };
    s.text = [field, text](const S& record) { return text(field.get(record)); };
    s.copy = [field](S& to, const S& from) { field.set(to, field.get(from)); };
    if (same)
        s.same = std::move(same);
    else
        s.same = [t = s.text](const S& a, const S& b) { return t(a) == t(b); };
    return s;
}

// An option as its help shows it. A name without leading dashes is a
// positional argument.
struct OptionText {
    std::string name;       // "--tracks", "VOLTS"
    std::string valueName;  // "LIST|none"; empty: CLI11's own
    std::string help;
    bool required = false;
    // The values a shell's completion offers; empty: the words of
    // valueName that are no placeholder ("on|off", "CODE|default").
    std::vector<std::string> words = {};
};

// One command-line option and the check of what was typed; errors name the
// option.
template <typename S>
struct Option {
    OptionText text;
    std::function<Outcome(const std::string& value, Change<S>& change)> parse;
};

template <typename S, typename T>
Option<S> MakeOption(const Field<S, T>& field, OptionText text,
                     std::type_identity_t<std::function<Outcome(const std::string& option, const std::string& value,
                                                                T& out)>>
                         parse)
{
    Option<S> o;
    o.text = std::move(text);
    o.parse = [field, parse, name = o.text.name](const std::string& value, Change<S>& change) -> Outcome {
        T parsed{};
        if (Outcome r = parse(name, value, parsed); !r.ok())
            return r;
        change = field.ChangeTo(parsed, name);
        return {};
    };
    return o;
}

// An object of the settings object that holds several settings, and the
// words of its refusal when it is no object ("must be {...}").
struct JsonGroup {
    std::string key;
    std::string shape;
};

// One line of `show`: its label (with its padding) and its text.
template <typename S>
struct ShowLine {
    std::string label;
    std::function<std::string(const S&)> text;
};

// A device's settings table. The options are in the order their help lists
// them; checkOrder, when given, is the order their values are checked in
// (the first fault found is the one told).
template <typename S>
struct Table {
    std::vector<Setting<S>> settings;
    std::vector<Option<S>> options;
    std::vector<std::string> checkOrder;
    std::vector<JsonGroup> groups;
    std::vector<ShowLine<S>> show;

    const Setting<S>* Find(const std::vector<std::string>& path) const
    {
        for (const Setting<S>& s : settings)
            if (s.jsonPath == path)
                return &s;
        return nullptr;
    }
};

// The values typed for the options, by option name; those not given stay
// empty.
using OptionValues = std::map<std::string, std::optional<std::string>>;

template <typename S>
Outcome ChangesFromOptions(const Table<S>& table, const OptionValues& values, Changes<S>& changes)
{
    auto take = [&](const Option<S>& o) -> Outcome {
        const auto given = values.find(o.text.name);
        if (given == values.end() || !given->second)
            return {};
        Change<S> c;
        if (Outcome r = o.parse(*given->second, c); !r.ok())
            return r;
        changes.push_back(std::move(c));
        return {};
    };
    if (table.checkOrder.empty()) {
        for (const Option<S>& o : table.options)
            if (Outcome r = take(o); !r.ok())
                return r;
        return {};
    }
    for (const std::string& name : table.checkOrder)
        for (const Option<S>& o : table.options)
            if (o.text.name == name)
                if (Outcome r = take(o); !r.ok())
                    return r;
    return {};
}

// A profile's settings object, checked in the order of its keys; a key
// that names no setting is refused.
template <typename S>
Outcome ChangesFromJson(const Table<S>& table, const Json& j, const std::string& where, Changes<S>& changes)
{
    if (!j.is_object())
        return Bad(where, "must be an object");
    auto one = [&](const Setting<S>& s, const Json& value, const std::string& at) -> Outcome {
        Change<S> c;
        if (Outcome o = s.fromJson(value, at, c); !o.ok())
            return o;
        changes.push_back(std::move(c));
        return {};
    };
    for (const auto& [key, value] : j.items()) {
        const std::string at = where + "." + key;
        const JsonGroup* group = nullptr;
        for (const JsonGroup& g : table.groups)
            if (g.key == key)
                group = &g;
        if (!group) {
            const Setting<S>* s = table.Find({key});
            if (!s) {
                std::vector<std::string> names;
                for (const JsonGroup& g : table.groups)
                    names.push_back(g.key);
                for (const Setting<S>& known : table.settings)
                    if (known.jsonPath.size() == 1)
                        names.push_back(known.jsonPath[0]);
                return Bad(at, "unknown setting" + DidYouMean(key, names));
            }
            if (Outcome o = one(*s, value, at); !o.ok())
                return o;
            continue;
        }
        if (!value.is_object())
            return Bad(at, group->shape);
        for (const auto& [k, v] : value.items()) {
            const Setting<S>* s = table.Find({key, k});
            if (!s) {
                std::vector<std::string> names;
                for (const Setting<S>& known : table.settings)
                    if (known.jsonPath.size() == 2 && known.jsonPath[0] == key)
                        names.push_back(known.jsonPath[1]);
                return Bad(at + "." + k, "unknown key" + DidYouMean(k, names));
            }
            if (Outcome o = one(*s, v, at + "." + k); !o.ok())
                return o;
        }
    }
    return {};
}

template <typename S>
Json SettingsJson(const Table<S>& table, const S& record)
{
    Json j = Json::object();
    for (const Setting<S>& s : table.settings) {
        Json* at = &j;
        for (const std::string& k : s.jsonPath)
            at = &(*at)[k];
        *at = s.toJson(record);
    }
    return j;
}

// The changes in their order; the first refused ends it (the record is
// then half changed, and is not to be written).
template <typename S>
Outcome ApplyChanges(const Changes<S>& changes, S& record)
{
    for (const Change<S>& c : changes)
        if (Outcome o = c.apply(record); !o.ok())
            return o;
    return {};
}

// The setting's value in a and in b.
template <typename S>
SettingChange ChangeOf(const Setting<S>& s, const S& a, const S& b)
{
    return {s.key, s.text(a), s.text(b), s.toJson(a), s.toJson(b)};
}

template <typename S>
std::vector<SettingChange> Diff(const Table<S>& table, const S& now, const S& then)
{
    std::vector<SettingChange> out;
    for (const Setting<S>& s : table.settings)
        if (!s.same(now, then))
            out.push_back(ChangeOf(s, now, then));
    return out;
}

template <typename S>
std::string ShowText(const Table<S>& table, const S& record)
{
    std::string t;
    for (const ShowLine<S>& line : table.show)
        t += line.label + line.text(record) + "\n";
    return t;
}

// The settings among keys whose value differs between asked and held.
template <typename S>
std::vector<SettingChange> NotHeld(const Table<S>& table, const std::vector<std::string>& keys, const S& asked,
                                   const S& held)
{
    std::vector<SettingChange> out;
    for (const Setting<S>& s : table.settings) {
        bool named = false;
        for (const std::string& k : keys)
            named = named || k == s.key;
        if (named && !s.same(held, asked))
            out.push_back(ChangeOf(s, asked, held));
    }
    return out;
}

// Whether any of the settings keys names differs between a and b.
template <typename S>
bool AnyDiffers(const Table<S>& table, const std::vector<std::string>& keys, const S& a, const S& b)
{
    for (const Setting<S>& s : table.settings)
        for (const std::string& k : keys)
            if (k == s.key && !s.same(a, b))
                return true;
    return false;
}

// Every setting's key: what a command that writes them all asks for.
template <typename S>
std::vector<std::string> AllKeys(const Table<S>& table)
{
    std::vector<std::string> keys;
    for (const Setting<S>& s : table.settings)
        keys.push_back(s.key);
    return keys;
}

template <typename S>
std::vector<std::string> ChangedKeys(const Changes<S>& changes)
{
    std::vector<std::string> keys;
    for (const Change<S>& c : changes)
        keys.push_back(c.key);
    return keys;
}

// The settings that the command carries, by their keys.
template <typename S>
std::vector<std::string> SettingsOf(const Table<S>& table, int command)
{
    std::vector<std::string> keys;
    for (const Setting<S>& s : table.settings)
        for (const typename Setting<S>::Carrier& c : s.carriers)
            if (c.command == command && (keys.empty() || keys.back() != s.key))
                keys.push_back(s.key);
    return keys;
}

// The commands of order whose settings differ between held and wanted, in
// that order.
template <typename S, typename C, typename Id>
std::vector<C> CommandsCarryingChanges(const Table<S>& table, const std::vector<C>& order, Id id, const S& held,
                                       const S& wanted)
{
    std::vector<C> out;
    for (const C& c : order)
        if (AnyDiffers(table, SettingsOf(table, id(c)), held, wanted))
            out.push_back(c);
    return out;
}

// before, with what the acknowledged commands carry taken from wanted.
template <typename S>
S HeldAfter(const Table<S>& table, const S& before, const S& wanted, const std::vector<int>& acknowledged)
{
    S after = before;
    for (int command : acknowledged)
        for (const Setting<S>& s : table.settings)
            for (const typename Setting<S>::Carrier& c : s.carriers)
                if (c.command == command)
                    c.copy(after, wanted);
    return after;
}

} // namespace duvid::settings
