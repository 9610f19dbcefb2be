#pragma once
// The card reader's settings as the command line and profiles name them:
// each setting once in the table (its key, option, JSON and text forms and
// the setting commands that carry it), what a link shows of them, and the
// rules of a write: which commands to send, and what the reader holds
// after those it acknowledged. The pair's rules over what is asked are in
// cardreader/pair_rules.h.
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cardreader/sequences.h"
#include "settings/table.h"
#include "settings/write_rules.h"

namespace duvid::cardreader {

const settings::Table<Settings>& SettingsTable();

// The settings a setting command carries, by their keys in the table
// (none for the setup bracket).
std::vector<std::string> SettingsOf(const Command& command);

// Over USB a reader on pair 2/3 reports track 1 as off, whatever it holds:
// asking for it on can be neither confirmed nor refuted there.
Settings AsShownOver(Link link, const Settings& s);
// What a reading over the link would show of settings the reader was
// written with: the carriage returns of tracks outside the pair are not
// carried (and with none left the switch reads off), and over USB track 1
// reads off with the pair 2/3.
Settings AsReadOver(Link link, const Settings& s);

// The commands of the write sequence for wanted that the reader does not
// hold already: those whose command differs from the one its reading gives
// (a sentinel that goes out only now, too). A change of the pair also
// rewrites what depends on it: the tracks passed on and the carriage
// returns, whose bits count only for the pair's tracks.
std::vector<Command> CommandsToWrite(const Settings& held, const Settings& wanted);

// The reading before (over link), with what the acknowledged commands
// carried over it, as the reader keeps it.
Settings HeldAfter(Link link, const Settings& before, const Settings& wanted,
                   const std::vector<Command>& acknowledged);

// The rules of a write over the link: what the reader holds afterwards is
// what a reading over it shows.
settings::WriteRules<Settings, Command> WriteRulesOver(Link link);

// Writing no track at all switches the reader's card reading off: only
// with the explicit flag (the page asks first).
Outcome CheckTracks(const Settings& s, bool noTracksMeant, const std::string& flag);

} // namespace duvid::cardreader
