#include "ui/wx/layout.h"

#include <cmath>

namespace duvid::ui::wxui {

// The faces of the templates, as Linux has them: Liberation Sans is
// metric-compatible with Arial; the Windows dialog fonts become a sans font.
wxFont TemplateFont(const DialogTemplate& t)
{
    const std::string face = t.fontName ? t.fontName : "";
    const int points = t.pointSize > 0 ? t.pointSize : 8;
    const char* mapped = "Liberation Sans";
    if (face != "Arial" && face != "MS Shell Dlg" && face != "MS Shell Dlg 2" && face != "MS Sans Serif" &&
        face != "Tahoma" && !face.empty())
        mapped = face.c_str();
    wxFont font(wxFontInfo(points).FaceName(mapped));
    if (!font.IsOk())
        font = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
    return font;
}

wxSize DialogBaseUnits(wxWindow* w)
{
    int width = 0, height = 0;
    w->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    return wxSize((width / 26 + 1) / 2, w->GetCharHeight());
}

int Units(int du, int base, int per)
{
    return static_cast<int>(std::lround(static_cast<double>(du) * base / per));
}

} // namespace duvid::ui::wxui
