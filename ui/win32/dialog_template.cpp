// Our dialog templates as the system's in-memory DLGTEMPLATE: the dialog
// manager then places the controls by dialog units of the template's font,
// as it does for a resource. And the UTF-8 / UTF-16 crossing of texts.
#include "ui/win32/win32_backend.h"

namespace duvid::ui::win32ui {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                          nullptr);
    return utf8;
}

std::string WindowText(::HWND hwnd)
{
    const int n = ::GetWindowTextLengthW(hwnd);
    if (n <= 0)
        return {};
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return Utf8(text);
}

void SetWindowTextUtf8(::HWND hwnd, const std::string& text)
{
    ::SetWindowTextW(hwnd, Wide(text).c_str());
}

namespace {

// Appends to a DWORD-aligned block, WORD by WORD.
class TemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    void DWord(DWORD d)
    {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Short(int v) { Word(static_cast<WORD>(static_cast<short>(v))); }
    void String(const std::string& utf8)
    {
        for (wchar_t c : Wide(utf8))
            Word(static_cast<WORD>(c));
        Word(0);
    }
    void Ordinal(WORD value)
    {
        Word(0xFFFF);
        Word(value);
    }
    void AlignDWord()
    {
        if (m_words.size() % 2)
            Word(0);
    }
    std::vector<DWORD> Take()
    {
        AlignDWord();
        std::vector<DWORD> out(m_words.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = MAKELONG(m_words[2 * i], m_words[2 * i + 1]);
        return out;
    }

private:
    std::vector<WORD> m_words;
};

// The predefined classes by their atoms.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

} // namespace

std::vector<DWORD> BuildDialogTemplate(const DialogTemplate& t, bool isPage, int cx, int cy)
{
    DWORD style = DS_SETFONT | DS_3DLOOK;
    if (isPage || (t.style & kDialogChild)) {
        style |= WS_CHILD | DS_CONTROL;
    } else {
        // A modal dialog is a pop-up; placing it is left to the backend,
        // which also grows it around a picture larger than its room.
        style |= WS_POPUP;
        if (t.style & kDialogCaption)
            style |= WS_CAPTION | DS_MODALFRAME;
        if (t.style & kDialogSysMenu)
            style |= WS_SYSMENU;
        if (t.style & kDialogBorder)
            style |= WS_BORDER;
    }

    TemplateWriter w;
    w.DWord(style);
    w.DWord(0);  // extended style
    w.Word(static_cast<WORD>(t.controls.size()));
    w.Short(0);
    w.Short(0);
    w.Short(cx >= 0 ? cx : t.cx);
    w.Short(cy >= 0 ? cy : t.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the dialog class
    // The caption: a page's tab caption comes from here.
    w.String(isPage && t.caption ? t.caption : "");
    w.Word(static_cast<WORD>(t.pointSize));
    w.String(t.fontName ? t.fontName : "MS Shell Dlg");

    for (const ControlTemplate& ct : t.controls) {
        w.AlignDWord();
        DWORD cs = WS_CHILD | WS_VISIBLE;
        DWORD ex = 0;
        if (ct.style & kStyleGroup)
            cs |= WS_GROUP;
        if (ct.style & kStyleTabStop)
            cs |= WS_TABSTOP;
        WORD atom = kStaticClass;
        const char* className = nullptr;
        bool bitmap = false;
        switch (ct.kind) {
        case ControlKind::PushButton:
            atom = kButtonClass;
            cs |= (ct.style & kStyleDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            break;
        case ControlKind::CheckBox:
            atom = kButtonClass;
            cs |= BS_AUTOCHECKBOX;
            break;
        case ControlKind::RadioButton:
            atom = kButtonClass;
            cs |= BS_AUTORADIOBUTTON;
            break;
        case ControlKind::GroupBox:
            atom = kButtonClass;
            cs |= BS_GROUPBOX;
            break;
        case ControlKind::Edit:
            atom = kEditClass;
            // The edit_style bits are the system's own.
            cs |= ct.editStyle | WS_BORDER;
            if (ct.style & kStyleCentered)
                cs |= ES_CENTER;
            else if (ct.style & kStyleRight)
                cs |= ES_RIGHT;
            else
                cs |= ES_LEFT;
            ex |= WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Label:
            cs |= (ct.style & kStyleCentered) ? SS_CENTER : (ct.style & kStyleRight) ? SS_RIGHT : SS_LEFT;
            break;
        case ControlKind::ProgressBar:
            className = "msctls_progress32";
            cs |= WS_BORDER;
            break;
        case ControlKind::Picture:
            // The bitmap from the executable's resources, at its own size.
            cs |= SS_BITMAP;
            if (ct.style & kStyleCentered)
                cs |= SS_CENTERIMAGE;
            bitmap = true;
            break;
        }
        w.DWord(cs);
        w.DWord(ex);
        w.Short(ct.x);
        w.Short(ct.y);
        w.Short(ct.cx);
        w.Short(ct.cy);
        // A control without an id is IDC_STATIC (-1).
        w.Word(static_cast<WORD>(ct.id == kNoId ? -1 : ct.id));
        if (className)
            w.String(className);
        else
            w.Ordinal(atom);
        if (bitmap)
            w.Ordinal(static_cast<WORD>(ct.resourceId));
        else
            w.String(ct.text ? ct.text : "");
        w.Word(0);  // no creation data
    }
    return w.Take();
}

::SIZE DialogUnitsToPixels(const char* fontName, int pointSize, int cx, int cy)
{
    // A hidden dialog of that font, which the dialog manager measures as it
    // does every dialog.
    DialogTemplate probe{0, 0, 0, fontName, pointSize, "", 0, {}};
    const std::vector<DWORD> tmpl = BuildDialogTemplate(probe, false);
    ::SIZE size{cx, cy};
    ::HWND hwnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                               reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), nullptr,
                                               [](::HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    if (!hwnd)
        return size;
    ::RECT r{0, 0, cx, cy};
    ::MapDialogRect(hwnd, &r);
    ::DestroyWindow(hwnd);
    return {r.right, r.bottom};
}

::HICON LoadIconResource(int resourceId, int size)
{
    if (resourceId == 0)
        return nullptr;
    return static_cast<::HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                             size, size, LR_SHARED));
}

} // namespace duvid::ui::win32ui
