// patcherfind.cpp - the patcher view as the find bar's master (see
// patcherfind.h): opening and hiding the bar, queuing a search, counting
// the matches into the bar's labels, stepping through them and offering the
// subpatchers that hold matches.
//
// Invariant: foundindex is -1 or below numfound once a search has run, so
// stepping never reads past found. Main thread only.
#include "editor/patcherfind.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/findcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patcherframecomponent.h"
#include "editor/patcherview_internal.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/obex.h"
#include "kro/jpatcherservices.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherservices_internal.h"

using kro_native::as_method;

namespace {

// The messages here carry untyped, pointer-sized arguments, so a whole number is widened to that
// size before it is passed.
void *flag_arg(kro_int v) { return reinterpret_cast<void *>(intptr_t(v)); }

FindComponent *bar_of(t_patcherview *v)
{
    // A view may have no frame, and then it has no bar either. Callers test for null and do
    // nothing in that case.
    PatcherFrameComponent *f = frame_of(v);
    return f ? f->getFindComponent() : nullptr;
}

// Shows the items as a menu at the screen point and waits for the choice. Returns the item's place
// counted from 0, or -1 when nothing was chosen or no menu can be shown.
kro_int patcherfind_default_chooser(kro_int count, const char *const *items, double x, double y)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    if (!juce::MessageManager::getInstanceWithoutCreating() || !display_available())
        return -1;
    juce::PopupMenu menu;
    // The menu reports 0 when it is dismissed, so ids start at 1. The third item has id 3, and the
    // return below turns that into 2.
    for (kro_int i = 0; i < count; i++)
        menu.addItem(int(i + 1), juce::String::fromUTF8(items[i]));
    const int chosen =
        menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea({int(x), int(y), 1, 1}).withItemThatMustBeVisible(1));
    return chosen > 0 ? chosen - 1 : -1;
#else
    (void)count, (void)items, (void)x, (void)y;
    return -1;
#endif
}

// Never null: patcherview_setfindchooser puts the default back when it is given null, so the call
// in find_results2clicked needs no test.
t_patcherview_findchooser s_find_chooser = patcherfind_default_chooser;

std::string plural(kro_int n) { return n == 1 ? "" : "es"; }

void queue_search(t_patcherview *v)
{
    // The search is only queued here and runs later, so the matches read straight after this call
    // are still the old ones.
    if (v && v->findqelem)
        qelem_set(v->findqelem);
}

// Selects the match at foundindex, or all of them, and brings them into view.
void show_matches(t_patcherview *v, kro_int count, t_atom *boxes)
{
    // The selection is set first because the scroll message that follows works on whatever is
    // selected.
    object_attr_setvalueof(&v->v_ob, gensym("selectedboxes"), count, boxes);
    object_method(&v->v_ob, gensym("scrollselectedobjectsintoview"), flag_arg(1));
    if (PatcherComponent *c = canvas_of(v))
        if (c->isShowing())
            c->grabKeyboardFocus();
}

void findnext(t_patcherview *v)
{
    if (!v || v->numfound <= 0)
        return;
    // Steps forward and wraps round. With 3 matches, 2 goes to 0, and the starting value -1 goes
    // to 0, the first match.
    v->foundindex = v->foundindex + 1 >= v->numfound ? 0 : v->foundindex + 1;
    show_matches(v, 1, &v->found[v->foundindex]);
}

void findprev(t_patcherview *v)
{
    if (!v || v->numfound <= 0)
        return;
    // Steps back and wraps round. With 3 matches, 0 goes to 2, and -1 also goes to 2, so stepping
    // back first shows the last match.
    v->foundindex = v->foundindex - 1 < 0 ? v->numfound - 1 : v->foundindex - 1;
    show_matches(v, 1, &v->found[v->foundindex]);
}

void findselectall(t_patcherview *v)
{
    // The current match is left where it was, so stepping afterwards continues from there.
    if (v && v->numfound > 0)
        show_matches(v, v->numfound, v->found);
}

// Shows the bar and decides who answers it. An unlocked view is its own master; a locked one needs
// a separate findmaster that agrees to the search, or the bar stays closed.
void find_open(t_patcherview *v)
{
    PatcherFrameComponent *f = frame_of(v);
    if (!v || !f)
        return;
    t_object *master = &v->v_ob;
    if (v->locked) {
        // The answer starts at 0, so a findmaster that does not fill it in counts as a refusal.
        kro_int answer = 0;
        if (v->findmaster)
            object_method(v->findmaster, _common_symbols->s_showfind, &answer);
        if (!v->findmaster || !answer)
            return;
        master = v->findmaster;
    }
    // The master is asked, not the view, so a separate findmaster without this method gets a bar
    // with no select-all.
    const bool selectall = object_method(master, gensym("find_enableselectall")) != nullptr;
    f->setFindVisible(true, selectall);
    v->findvisible = 1;
    // The locked state has its own flag beside the general one, and find_done clears them in the
    // same way.
    if (v->locked)
        v->findvisiblelocked = 1;
    if (FindComponent *b = f->getFindComponent())
        b->setFindMaster(master);
}

void find_done(t_patcherview *v)
{
    PatcherFrameComponent *f = frame_of(v);
    if (!v || !f)
        return;
    v->findvisible = 0;
    if (v->locked)
        v->findvisiblelocked = 0;
    f->setFindVisible(false, false);
}

void find_update(t_patcherview *v) { queue_search(v); }

// Asks for a new search and tinges the matches already held. The queued search has not run yet, so
// these come from the one before.
void find_return(t_patcherview *v)
{
    queue_search(v);
    for (kro_int i = 0; v && i < v->numfound; i++)
        object_method(&v->v_ob, gensym("tinge"), flag_arg(1), &v->found[i], flag_arg(0), flag_arg(1), flag_arg(0));
}

// Any result but 0 makes find_open offer select-all when the view itself is the master.
kro_int find_enableselectall(t_patcherview *) { return 1; }

void find_executefind(t_patcherview *v, const char *text)
{
    // A locked view ignores the request, which is why find_results2clicked unlocks the view before
    // sending it.
    if (!v || !frame_of(v) || v->locked)
        return;
    find_open(v);
    // The search reads its text from the bar, so the bar has to be open and filled before the
    // search runs.
    if (FindComponent *b = bar_of(v))
        b->setFindText(juce::String::fromUTF8(text ? text : ""));
    queue_search(v);
}

// Gives the caller its own copy of the bar's text, to be freed with sysmem_freeptr. Without a bar,
// *out is not touched, so the caller must set it to null beforehand.
void find_getfindtext(t_patcherview *v, char **out)
{
    FindComponent *b = bar_of(v);
    if (!b || !out)
        return;
    const juce::String text = b->getFindText();  // the field's text is a copy: kept while read
    const char *t = text.toRawUTF8();
    // One more byte than the text's length, for the closing zero; the count is in bytes and not in
    // characters.
    const size_t n = std::strlen(t) + 1;
    *out = static_cast<char *>(sysmem_newptr(kro_int(n)));
    if (*out)
        std::memcpy(*out, t, n);
}

void find_setfindtext(t_patcherview *v, const char *text)
{
    if (FindComponent *b = bar_of(v))
        b->setFindText(juce::String::fromUTF8(text ? text : ""));
}

// The flags come back both as the result and through the pointer. Without a bar the result is 0
// and the pointer's target keeps its value.
kro_int find_getfindflags(t_patcherview *v, kro_int *flags)
{
    FindComponent *b = bar_of(v);
    const kro_int f = b ? b->getFindFlags() : 0;
    if (b && flags)
        *flags = f;
    return f;
}

void find_setfindflags(t_patcherview *v, kro_int flags)
{
    if (FindComponent *b = bar_of(v))
        b->setFindFlags(flags);
}

void find_setresult1text(t_patcherview *v, const char *text)
{
    if (FindComponent *b = bar_of(v))
        b->setFindResult1Text(juce::String::fromUTF8(text ? text : ""));
}

void find_setresult2text(t_patcherview *v, const char *text)
{
    if (FindComponent *b = bar_of(v))
        b->setFindResult2Text(juce::String::fromUTF8(text ? text : ""));
}

void find_setfindenablement(t_patcherview *v, kro_int flag)
{
    if (FindComponent *b = bar_of(v))
        b->setFindEnablement(flag != 0);
}

// The screen point comes as whole pixels: native calls carry no floating point.
void find_results1clicked(t_patcherview *, kro_int, kro_int) {}

// Opens the chosen subpatcher (the only one without a menu) and searches it.
void find_results2clicked(t_patcherview *v, kro_int x, kro_int y)
{
    if (!v || v->numsubfound <= 0 || !v->subfound)
        return;
    kro_int chosen = 0;
    // With a single subpatcher there is nothing to choose, so index 0 is used and no menu opens.
    if (v->numsubfound > 1) {
        std::vector<std::string> texts;
        // Subpatchers that can no longer be found are left out of the menu, so its places may
        // differ from those in subfound. If the middle one of three is gone, indices holds 0 and
        // 2, and picking the second item gives 2.
        std::vector<kro_int> indices;
        for (kro_int i = 0; i < v->numsubfound; i++) {
            // Each subpatcher takes two atoms: its id at 2 * i and its number of matches at 2 * i
            // + 1.
            t_jpatcher *p = jpatcher_frompatcherid(atom_getsym(&v->subfound[2 * i]));
            if (!p)
                continue;
            char description[512] = "";
            jpatcher_getdescription(p, description, sizeof description);
            const kro_int n = atom_getlong(&v->subfound[2 * i + 1]);
            texts.push_back(std::string(description) + " (" + std::to_string(n) + " match" + plural(n) + ")");
            indices.push_back(i);
        }
        // These pointers lead into texts, so the list is built only once texts is complete; adding
        // to texts later could move the strings.
        std::vector<const char *> items;
        for (const std::string &t : texts)
            items.push_back(t.c_str());
        const kro_int pick = items.empty() ? -1 : s_find_chooser(kro_int(items.size()), items.data(), double(x), double(y));
        if (pick < 0 || size_t(pick) >= indices.size())
            return;
        chosen = indices[size_t(pick)];
    }
    // The id is looked up again, since the patcher may have closed while the menu was open.
    t_jpatcher *p = jpatcher_frompatcherid(atom_getsym(&v->subfound[2 * chosen]));
    if (!p)
        return;
    // The subpatcher is shown before its first view is asked for, as it may have had none until
    // then.
    object_method(&p->p_ob, _common_symbols->s_vis);
    t_object *first = jpatcher_get_firstview(&p->p_ob);
    char *text = nullptr;
    find_getfindtext(v, &text);
    if (!first || !text) {
        if (text)
            sysmem_freeptr(text);
        return;
    }
    patcherview_set_locked(first, 0);
    object_method(first, _common_symbols->s_executefind, text);
    // The text is ours from find_getfindtext and is freed after the message that uses it; the
    // early return above frees it as well.
    sysmem_freeptr(text);
}

}  // namespace

void patcherview_findclear(t_patcherview *v)
{
    if (!v)
        return;
    if (v->found)
        sysmem_freeptr(v->found);
    if (v->subfound)
        sysmem_freeptr(v->subfound);
    // Null pointers and zero counts make a second call harmless and stop the stepping functions.
    // foundindex is left alone, as patcherview_findqfn fits it to the next list.
    v->found = v->subfound = nullptr;
    v->numfound = v->numsubfound = 0;
}

// Runs the search with the bar's text and flags, keeps the results in the view and brings the
// bar's labels up to date. Nothing happens in a locked view, whose earlier results then stay.
void patcherview_findqfn(t_patcherview *v)
{
    if (!v || v->locked || !v->patcher)
        return;
    FindComponent *b = bar_of(v);
    // A local copy keeps the characters in place for the whole find call, which receives a bare
    // pointer to them.
    const std::string text = b ? b->getFindText().toStdString() : std::string();
    const kro_int flags = b ? b->getFindFlags() : 0;
    // The old lists are freed first, since found and subfound are about to be replaced.
    patcherview_findclear(v);
    kro_int count = 0, pcount = 0;
    t_atom *ids = nullptr, *pairs = nullptr;
    object_method(&v->patcher->p_ob, _common_symbols->s_find, const_cast<char *>(text.c_str()), flag_arg(flags), &count,
                  &ids, &pcount, &pairs);
    // The matches are kept as boxes, which "selectedboxes" and "tinge" take.
    std::vector<t_atom> boxes;
    for (kro_int i = 0; i < count && ids; i++)
        if (t_object *o = jpatcher_boxfromatom(v->patcher, &ids[i])) {
            t_object *box = nullptr;
            // An object without a "#B" entry is dropped, so numfound can be lower than the count
            // the patcher reported.
            if (object_obex_lookup(o, gensym("#B"), &box) == 0 && box) {
                t_atom a;
                atom_setobj(&a, box);
                boxes.push_back(a);
            }
        }
    if (ids)
        sysmem_freeptr(ids);
    if (!boxes.empty()) {
        v->found = static_cast<t_atom *>(sysmem_newptr(kro_int(boxes.size() * sizeof(t_atom))));
        // The count is set only once the memory is there. If the allocation fails, the view simply
        // has no matches.
        if (v->found) {
            std::copy(boxes.begin(), boxes.end(), v->found);
            v->numfound = kro_int(boxes.size());
        }
    }
    // The view takes over this array as it is and frees it at the next clear. The ids, by
    // contrast, were only read and are already freed.
    v->subfound = pairs;
    v->numsubfound = pairs ? pcount : 0;
    // A new list may be shorter than the last: the current match stays inside it.
    if (v->foundindex >= v->numfound)
        v->foundindex = v->numfound - 1;
    find_setfindenablement(v, v->numfound != 0);
    char label[64];
    std::snprintf(label, sizeof label, "%ld match%s", long(v->numfound), plural(v->numfound).c_str());
    find_setresult1text(v, label);
    // The buffer is emptied so that the second label is blank when no subpatcher has matches, and
    // does not repeat the first.
    label[0] = 0;
    if (v->numsubfound == 1)
        std::snprintf(label, sizeof label, "(%ld in a subpatcher)", long(atom_getlong(&v->subfound[1])));
    else if (v->numsubfound > 1)
        std::snprintf(label, sizeof label, "(%ld subpatchers have matches)", long(v->numsubfound));
    find_setresult2text(v, label);
}

void patcherview_setfindchooser(t_patcherview_findchooser fn) { s_find_chooser = fn ? fn : patcherfind_default_chooser; }

void patcherview_find_addmethods(t_class *c)
{
    const struct {
        const char *name;
        method fn;
    } methods[] = {
        {"updatefind", as_method(find_update)},
        {"findtextchanged", as_method(find_update)},
        {"findreturnkeypressed", as_method(find_return)},
        {"findnextclicked", as_method(findnext)},
        {"findprevclicked", as_method(findprev)},
        {"findselectallclicked", as_method(findselectall)},
        {"findresults1clicked", as_method(find_results1clicked)},
        {"findresults2clicked", as_method(find_results2clicked)},
        {"finddoneclicked", as_method(find_done)},
        {"find_enableselectall", as_method(find_enableselectall)},
        {"executefind", as_method(find_executefind)},
        {"getfindtext", as_method(find_getfindtext)},
        {"setfindtext", as_method(find_setfindtext)},
        {"getfindflags", as_method(find_getfindflags)},
        {"setfindflags", as_method(find_setfindflags)},
        {"setfindresult1text", as_method(find_setresult1text)},
        {"setfindresult2text", as_method(find_setresult2text)},
        {"setfindenablement", as_method(find_setfindenablement)},
    };
    // A_CANT registers the methods with untyped arguments: they are reached from C with the exact
    // arguments each function expects, not by messages made of atoms.
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
}

// The stepping and opening functions are local to this source file; these wrappers let other code
// call them directly, without sending a message.
void patcherview_find(t_patcherview *v) { find_open(v); }
void patcherview_findnext(t_patcherview *v) { findnext(v); }
void patcherview_findprev(t_patcherview *v) { findprev(v); }
