#pragma once
// The settings tables of the three devices (see cli/settings_model.h): the
// Dallas reader's, the card reader's and the USB drawer controller's. Each
// setting is named once here, with its options, JSON and text forms; the
// commands and profiles drive from these tables.
#include "cardreader/protocol.h"
#include "cli/settings_model.h"
#include "dallas/sequences.h"
#include "drawer/sequences.h"

namespace duvid::cli {

// The drawer controller's one setting, written by `drawer voltage` and
// read back from the status report.
struct DrawerSettings {
    drawer::Supply supply = drawer::Supply::V12;
    bool operator==(const DrawerSettings&) const = default;
};

const settings::Table<dallas::Settings>& DallasTable();
const settings::Table<cardreader::Settings>& CardReaderTable();
const settings::Table<DrawerSettings>& DrawerTable();

} // namespace duvid::cli
