/*
 * Keeps the dialog templates by id and answers questions about their controls. Registering makes a
 * deep copy that owns its texts, and Exchange, the one place that changes the map, swaps it in and
 * hands back what was there. ScopedDialogTemplate holds on to that earlier entry and returns it
 * when it ends. The map has no lock, so its callers must keep to one thread. The control and radio
 * group searches work on the template they are given and leave the map alone.
 */
#include <list>
#include <map>
#include <string>

#include "ui/template.h"

namespace duvid::ui {
namespace {

// A template copy that owns its texts, so callers may register templates
// built from temporary strings.
struct OwnedTemplate {
    DialogTemplate t;
    // A list, because its strings stay put as more are added; a growing vector could move them and
    // leave the pointers from Keep dangling.
    std::list<std::string> texts;

    const char* Keep(const char* s)
    {
        texts.emplace_back(s ? s : "");
        return texts.back().c_str();
    }
};

std::shared_ptr<const DialogTemplate> MakeOwned(const DialogTemplate& src)
{
    auto owned = std::make_shared<OwnedTemplate>();
    owned->t = src;
    owned->t.fontName = owned->Keep(src.fontName);
    owned->t.caption = owned->Keep(src.caption);
    for (ControlTemplate& c : owned->t.controls)
        c.text = owned->Keep(c.text);
    // Points at the template inside but shares ownership of the whole OwnedTemplate, so the texts
    // live as long as the template.
    return std::shared_ptr<const DialogTemplate>(owned, &owned->t);
}

std::map<int, std::shared_ptr<const DialogTemplate>>& Registry()
{
    // Built on first use, so a registration during static initialisation finds it ready.
    static std::map<int, std::shared_ptr<const DialogTemplate>> registry;
    return registry;
}

// A null t only removes the entry.
std::shared_ptr<const DialogTemplate> Exchange(int id, std::shared_ptr<const DialogTemplate> t)
{
    auto& reg = Registry();
    std::shared_ptr<const DialogTemplate> previous;
    if (auto it = reg.find(id); it != reg.end()) {
        previous = std::move(it->second);
        reg.erase(it);
    }
    if (t)
        reg.emplace(id, std::move(t));
    return previous;
}

} // namespace

// The pointer is borrowed: replacing or removing the id may free the template.
const DialogTemplate* FindDialogTemplate(int id)
{
    auto& reg = Registry();
    auto it = reg.find(id);
    return it == reg.end() ? nullptr : it->second.get();
}

void RegisterDialogTemplate(const DialogTemplate& t)
{
    Exchange(t.id, MakeOwned(t));
}

void UnregisterDialogTemplate(int id)
{
    Exchange(id, nullptr);
}

ScopedDialogTemplate::ScopedDialogTemplate(const DialogTemplate& t)
    : m_id(t.id), m_previous(Exchange(t.id, MakeOwned(t)))
{
}

ScopedDialogTemplate::~ScopedDialogTemplate()
{
    // With no earlier template this just removes the id. Nested scopes of one id must end in
    // reverse order, or an old entry comes back.
    Exchange(m_id, std::move(m_previous));
}

const ControlTemplate* FindControlTemplate(const DialogTemplate& t, int id)
{
    if (id == kNoId)
        return nullptr;
    for (const ControlTemplate& c : t.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::vector<int> RadioGroupOf(const DialogTemplate& t, int id)
{
    const auto& cs = t.controls;
    size_t at = cs.size();
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i].id == id && id != kNoId) {
            at = i;
            break;
        }
    if (at == cs.size() || cs[at].kind != ControlKind::RadioButton)
        return {};
    // Without a group start before it, the group begins at the first control. For radios 10 (group
    // start) and 11, then 13 (group start), id 11 steps back to 10 and gives {10, 11}.
    size_t first = at;
    while (first > 0 && !(cs[first].style & kStyleGroup))
        --first;
    std::vector<int> group;
    for (size_t i = first; i < cs.size(); ++i) {
        if (i > first && (cs[i].style & kStyleGroup))
            break;
        if (cs[i].kind == ControlKind::RadioButton)
            group.push_back(cs[i].id);
    }
    return group;
}

std::vector<int> RadioGroupFrom(const DialogTemplate& t, int id)
{
    const auto& cs = t.controls;
    std::vector<int> group;
    bool inGroup = false;
    // Nothing before id counts: in the example of RadioGroupOf, id 11 gives {11} alone. The group
    // bit of id itself does not end the search, so id 10 gives {10, 11}.
    for (size_t i = 0; i < cs.size(); ++i) {
        if (!inGroup) {
            if (cs[i].id == id && id != kNoId)
                inGroup = true;
            else
                continue;
        } else if (cs[i].style & kStyleGroup) {
            break;
        }
        if (cs[i].kind == ControlKind::RadioButton)
            group.push_back(cs[i].id);
    }
    return group;
}

} // namespace duvid::ui
