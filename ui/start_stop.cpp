// What every backend does when it starts and stops, around its toolkit's
// own start and end.
#include "ui/app.h"
#include "ui/backend.h"
#include "ui/trace.h"

namespace duvid::ui {

void BackendStarted(IBackend& backend, int argc, char** argv)
{
    SetProgramName(ProgramNameFromPath(argc > 0 && argv[0] ? argv[0] : ""));
    OpenTrace();
    SetBackend(&backend);
}

void BackendStopping()
{
    SetBackend(nullptr);
    // Boxes still waiting belong to windows that are gone.
    DiscardPendingReaderMessages();
    CloseTrace();
}

} // namespace duvid::ui
