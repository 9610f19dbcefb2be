/*
 * Feeds the ui layer's lookup by id: dialog templates go in first, then the icon and logo, whose
 * embedded bytes are copied into vectors for the hand-over.
 */
#include "resources/resource.h"
#include "ui/app.h"
#include "ui/template.h"

namespace duvid::res {

void RegisterProgramResources()
{
    for (const ui::DialogTemplate& t : ProgramDialogTemplates())
        ui::RegisterDialogTemplate(t);
    for (int id : {IDR_MAINFRAME}) {
        auto bytes = FindIconResource(id);
        ui::RegisterImage(id, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    for (int id : {IDB_LOGO}) {
        auto bytes = FindBitmapResource(id);
        ui::RegisterImage(id, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

} // namespace duvid::res
