// jed.cpp - the text editor object ("jed"): it keeps the text inserted into
// it and its title. The window that shows it is not built yet.
//
// Invariant: s_jed_open holds every editor made and not yet freed, oldest
// first.
#include "reference/jed.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/symbol.h"

using kro_native::as_method;

namespace {

struct t_jed {
    t_object j_ob;        // header
    t_symbol *j_title;    // attribute "title"
    std::string *j_text;  // the text; owned
};

t_class *s_jed_class = nullptr;         // made once; never freed
std::once_flag s_jed_once;
std::vector<t_object *> s_jed_open;     // open editors, oldest first; main thread

void *jed_inserttext(t_jed *x, const char *text, t_symbol *encoding)
{
    (void)encoding;  // the text is UTF-8 already
    if (text)
        x->j_text->append(text);
    return nullptr;
}

// Replaces the whole text with the first length bytes of text.
void *jed_settext(t_jed *x, const char *text, kro_int length)
{
    x->j_text->assign(text && length > 0 ? std::string(text, size_t(length)) : std::string());
    return nullptr;
}

const char *jed_gettext(t_jed *x) { return x->j_text->c_str(); }

void jed_free(t_jed *x)
{
    delete x->j_text;
    x->j_text = nullptr;
    s_jed_open.erase(std::remove(s_jed_open.begin(), s_jed_open.end(), &x->j_ob), s_jed_open.end());
}

void make_class()
{
    t_class *c = class_new("jed", nullptr, as_method(jed_free), kro_int(sizeof(t_jed)), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(jed_inserttext), "inserttext", A_CANT, 0);
    class_addmethod(c, as_method(jed_settext), "settext", A_CANT, 0);
    class_addmethod(c, as_method(jed_gettext), "gettext", A_CANT, 0);
    class_addattr(c, attr_offset_new("title", _common_symbols->s_symbol, 0, nullptr, nullptr,
                                     kro_int(offsetof(t_jed, j_title))));
    if (class_register(_common_symbols->s_nobox, c) == 0)
        s_jed_class = c;
}

}  // namespace

t_object *jed_new(void *unused, kro_int flags)
{
    (void)unused, (void)flags;
    std::call_once(s_jed_once, make_class);
    auto *x = s_jed_class ? static_cast<t_jed *>(object_alloc(s_jed_class)) : nullptr;
    if (!x)
        return nullptr;
    x->j_title = gensym("");
    x->j_text = new (std::nothrow) std::string;
    if (!x->j_text) {
        object_free(x);
        return nullptr;
    }
    s_jed_open.push_back(&x->j_ob);
    return &x->j_ob;
}

t_object *jed_latest(void) { return s_jed_open.empty() ? nullptr : s_jed_open.back(); }
