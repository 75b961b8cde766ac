// commentbox.cpp - the comment box (patcher/commentbox.h): made from a box
// dictionary, its text field shows the record's "text"; "set" replaces the
// text; the box draws no frame and fills its body with "bgcolor". Its text is
// edited as an object box's is, in an unlocked view only: a click in a locked
// view starts no edit.
//
// Invariant: the class is registered once; a box's `object` is the box.
#include "patcher/commentbox.h"

#include <cstddef>
#include <string>

#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/jgraphics.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"

using kro_native::as_method;

namespace {

t_class *s_jcomment_class = nullptr;  // made once by jcomment_initclass; never freed

// A text field, no frame, the body filled with "bgcolor".
constexpr kro_int k_comment_flags = JBOX_NEW_TEXTFIELD | JBOX_NEW_NOBORDER | JBOX_NEW_DRAWBACKGROUND;

void *jcomment_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !s_jcomment_class)
        return nullptr;
    auto *x = static_cast<t_jcomment *>(object_alloc(s_jcomment_class));
    if (!x)
        return nullptr;
    if (jbox_new(&x->j_box, k_comment_flags, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->j_box.object = reinterpret_cast<t_object *>(x);
    if (t_object *field = x->j_box.textfield)
        object_attr_setlong(field, _common_symbols->s_editonclick, 0);
    attr_dictionary_process(x, d);  // the class's own attributes ("bgcolor"); box keys were read above
    jbox_ready(&x->j_box);
    return x;
}

void jcomment_free(t_jcomment *x) { jbox_free(&x->j_box); }

// "set" with any atoms: they become the shown text.
void jcomment_set(t_jcomment *x, t_symbol *, kro_int argc, t_atom *argv)
{
    kro_int size = 0;
    char *text = nullptr;
    if (argc > 0 && atom_gettext(argc, argv, &size, &text, ATOMTEXT_PLAIN_SYMBOLS) != 0)
        return;
    jbox_settext(&x->j_box, text ? text : "");
    if (text)
        sysmem_freeptr(text);
}

void jcomment_getdrawparams(t_jcomment *x, t_object *, t_jboxdrawparams *p)
{
    p->bordersize = 0;
    p->cornersize = 0;
    p->fillcolor = x->bgcolor;
}

void add_attributes(t_class *c)
{
    class_attr_addattr_parse(c, "textcolor", "defaultname", _common_symbols->s_atom, 0, "0. 0. 0. 1.");
    t_object *bg = attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr,
                                         as_method(jgraphics_attr_setrgba), 0,
                                         kro_int(offsetof(t_jcomment, bgcolor)));
    if (!bg || class_addattr(c, bg) != KRO_ERR_NONE)
        return;
    class_attr_addattr_parse(c, "bgcolor", "defaultname", _common_symbols->s_atom, 0, "1. 1. 1. 0.");
    class_attr_addattr_parse(c, "bgcolor", "save", _common_symbols->s_long, 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "paint", _common_symbols->s_long, 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "style", _common_symbols->s_symbol, 0, "rgba");
    class_attr_addattr_parse(c, "bgcolor", "label", _common_symbols->s_symbol, 0, "\"Background Color\"");
    class_attr_addattr_parse(c, "bgcolor", "category", _common_symbols->s_symbol, 0, "Color");
}

}  // namespace

void jcomment_initclass(void)
{
    if (s_jcomment_class)
        return;
    t_class *c = class_new("comment", as_method(jcomment_new), as_method(jcomment_free),
                           kro_int(sizeof(t_jcomment)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_TEXTFIELD);
    class_addmethod(c, as_method(jcomment_set), "set", A_GIMME, 0);
    class_addmethod(c, as_method(jcomment_getdrawparams), "getdrawparams", A_CANT, 0);
    class_addmethod(c, as_method(jbox_notify), "notify", A_CANT, 0);
    add_attributes(c);
    class_register(_common_symbols->s_box, c);
    s_jcomment_class = c;
}
