#pragma once
// Native GTK controls in the rectangles of the templates. The templates
// were drawn for a platform whose check boxes, progress bars and group
// boxes take less room, or draw their text elsewhere, than GTK's do; here
// the controls are made to fit their rectangles and to line up with the
// neighbours of their row, without moving into another control. The
// templates themselves stay as they are: the Win32 backend shows them as
// drawn.
#include <wx/wx.h>

#include <vector>

#include "ui/wx/peer.h"

namespace duvid::ui::wxui {

// Creates the controls whose look is tuned here: check boxes and radio
// buttons without GTK's margin left of the indicator and without its
// padding above and below, and progress bars as tall as their rectangles.
wxCheckBox* NewCheckBox(wxWindow* parent, const wxString& text, const wxPoint& pos, const wxSize& size);
wxRadioButton* NewRadioButton(wxWindow* parent, const wxString& text, const wxPoint& pos, const wxSize& size,
                              long style);
wxGauge* NewGauge(wxWindow* parent, const wxPoint& pos, const wxSize& size);

// Once every control of a window stands at its template's rectangle: a
// group box's title is inset from the frame's corner; a check box, radio
// button or label whose content needs more room than its rectangle grows
// into the free space beside it (never over a neighbour), and a check box
// that still lacks room takes a slightly smaller font; a label of one line
// is centred on the row of the control beside it.
// area: the window's size as the template gives it.
void FitControls(std::vector<WxControl>& controls, const wxSize& area);

// The least size that shows the control's content whole, as traced
// (ControlTrace::needW, needH): 0 where nothing is needed in a direction.
wxSize NeededSize(const WxControl& c);

} // namespace duvid::ui::wxui
