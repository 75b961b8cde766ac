// clipboardnewfrom.cpp - the clipboard's "newfrom": a new window with what
// the clipboard holds: a patcher from legacy patcher text or patcher JSON, a
// text editor window from any other text. Main thread only.
#include "editor/clipboard.h"

#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/binbuf.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jwind.h"
#include "kro/loadbang.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kernel/binbuf_internal.h"
#include "shell/jwind_internal.h"
#include "kernel/loadbang_internal.h"

namespace {

t_object *(*s_texteditor)(t_object *, kro_int) = nullptr;  // installed by the text editor windows

// "hasdatatype" answers 1 or 0, which comes back as object_method's pointer result, so null means
// no.
bool holds(t_object *board, kro_int type)
{
    return object_method(board, gensym("hasdatatype"), kro_word(type)) != nullptr;
}

}  // namespace

void clipboard_settexteditor(t_object *(*make)(t_object *owner, kro_int flags)) { s_texteditor = make; }

// The order of the tests matters: "hasdatatype" says yes to CLIPBOARD_TEXT for whatever text is
// there, so the patcher kinds are asked first. Attribute JSON matches neither and ends in the text
// editor branch.
void clipboard_newfrom(t_object *board)
{
    if (!board)
        return;
    loadbang_clearqueue();
    t_object *made = nullptr;
    if (holds(board, CLIPBOARD_LEGACY)) {
        t_binbuf *b = binbuf_new();
        // A 1 asks "tobinbuf" to put a header, a vpatcher line and a closing pop around text that
        // lacks "kro v2;". The call then overwrites it with whether the header was there.
        int16_t wrap = 1;
        // A null result is the method's 0, its success value.
        if (b && object_method(board, gensym("tobinbuf"), b, &wrap) == nullptr)
            made = static_cast<t_object *>(binbuf_loadeval(b, 0, nullptr, nullptr));
        if (b)
            object_free(b);
    } else if (holds(board, CLIPBOARD_PATCHER)) {
        // Stays null when "todictionary" fails, so the test of d below replaces a check of the
        // result.
        t_dictionary *d = nullptr;
        object_method(board, gensym("todictionary"), &d);
        if (d) {
            // Either the dictionary under "patcher" or d itself, borrowed in both cases: only d is
            // freed, and not before the jpatcher has been made from it.
            t_dictionary *p = nullptr;
            if (dictionary_getdictionary(d, _common_symbols->s_patcher, reinterpret_cast<t_object **>(&p)) != 0 || !p)
                p = d;
            if (!dictionary_hasentry(p, gensym("fileversion")))
                dictionary_appendlong(p, gensym("fileversion"), 1);
            t_atom a;
            atom_setobj(&a, p);
            made = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("jpatcher"), 1, &a));
            object_free(d);
        }
    } else if (holds(board, CLIPBOARD_TEXT)) {
        if (t_object *ed = s_texteditor ? s_texteditor(nullptr, 0) : nullptr) {
            object_attr_setsym(ed, _common_symbols->s_title, jwind_nextuntitled());
            t_atom rv;
            object_method_typed(ed, gensym("paste"), 0, nullptr, &rv);
        }
        return;
    } else {
        return;
    }
    if (!made)
        return;
    object_attr_setsym(made, gensym("name"), jwind_nextuntitled());
    object_attr_setlong(made, gensym("locked"), 0);
    object_method(made, _common_symbols->s_vis);
    loadbang_dequeue();
    object_attr_setlong(made, _common_symbols->s_dirty, 1);
}
