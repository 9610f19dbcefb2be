#pragma once
// Layout by dialog units: the templates' fonts as Linux has them, and the
// conversion of dialog units to pixels through the template's font, as the
// platform that the templates were drawn for does it.
#include <wx/wx.h>

#include <string>

#include "ui/template.h"

namespace duvid::ui::wxui {

inline wxString Wx(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

inline std::string Std(const wxString& s)
{
    return std::string(s.utf8_str());
}

// The template's face and size; a face that Linux lacks becomes a sans font.
wxFont TemplateFont(const DialogTemplate& t);

// Dialog base units of the window's font: the average width of the ASCII
// letters and the character height, as the platform computes them.
wxSize DialogBaseUnits(wxWindow* w);

// du dialog units of a base unit that spans per of them, in pixels (x: per
// 4, y: per 8).
int Units(int du, int base, int per);

} // namespace duvid::ui::wxui
