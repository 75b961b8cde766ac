// textfield.cpp - the class "textfield": the text of a box with its colour,
// margins and editing flags; its layout, painting and measuring.
//
// Invariant: text always points at a zero-terminated block of textsize + 1
// bytes; a failed allocation leaves text and textsize as they were. Nothing
// is announced (text changes or display attributes) until "ready" is set by
// the owner box's jbox_ready, so loading a box announces nothing. The owner
// is the box that made the field and outlives it. Main thread only.
// How boxes use the measuring: jboxtext.cpp.

#include "kro/textfield.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/kstring.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/textfield_internal.h"
#include "graphics/jfont_internal.h"
#include "patcher/viewgraphicshooks.h"
#include "graphics/jgraphics_internal.h"
#include "obex/obex_internal.h"
#include "obex/attr_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_textfield_class = nullptr; // the registered class; main thread, set once

// Room the block of a new field holds before its terminating zero.
static constexpr kro_int kInitialTextSize = 31;

//==============================================================================
// Helpers.

// The owner as a box, or null when it is none.
static t_jbox *owner_box(t_textfield *x)
{
    return (x && x->owner && jbox_isjbox(x->owner)) ? reinterpret_cast<t_jbox *>(x->owner) : nullptr;
}

// Runs the owner box's text sizing that was put off, before anything that
// sizing reads changes (the text, the margins, wrapping, the editing state)
// or before the layout reads the box's rectangle.
static void settle_owner(t_textfield *x) { jbox_textsize_resolve(owner_box(x)); }

// Rounds a measured length up, forgiving a float's last digits.
static double round_up(double v) { return std::ceil(v - 0.0001); }

// The text of the owner box's "frozen_text" string object, or null.
static const char *textfield_frozen_text(t_textfield *x)
{
    t_jbox *b = owner_box(x);
    if (!b || !object_attr_get(b, SYM(frozen_text)))
        return nullptr;
    t_object *s = object_attr_getobj(b, SYM(frozen_text));
    if (!s || object_classname(s) != SYM(string))
        return nullptr;
    return string_getptr(reinterpret_cast<t_string *>(s));
}

// Replaces the block by a new one of n + 1 bytes holding the first n bytes of
// the old text. False (nothing changed) without memory.
static bool grow_block(t_textfield *x, kro_int n)
{
    auto *block = static_cast<char *>(sysmem_newptr(n + 1));
    if (!block)
        return false;
    std::strncpy(block, x->text, size_t(n));
    block[n] = '\0';
    sysmem_freeptr(x->text);
    x->text = block;
    x->textsize = n;
    return true;
}

//==============================================================================
// Life cycle.

t_textfield *textfield_new(t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj) {
        error("textfield_new: first parameter needs to be the owner.");
        return nullptr;
    }
    auto *text = static_cast<char *>(sysmem_newptr(kInitialTextSize + 1));
    if (!text) {
        error("textfield_new: can't allocate text buffer.");
        return nullptr;
    }
    auto *x = static_cast<t_textfield *>(object_alloc(s_textfield_class));
    if (!x) {
        sysmem_freeptr(text);
        return nullptr;
    }
    std::memset(reinterpret_cast<char *>(x) + offsetof(t_textfield, owner), 0,
                sizeof(t_textfield) - offsetof(t_textfield, owner));
    x->owner = argv[0].a_w.w_obj;
    x->text = text;
    x->text[0] = '\0';
    x->textsize = kInitialTextSize;
    jrgba_set(&x->textcolor, 0, 0, 0, 1);
    const double margins[4] = {4, 3, 4, 3};
    std::memcpy(x->textmargins, margins, sizeof margins);
    x->emptytext = SYM(empty);
    x->editonclick = x->selectallonedit = x->wordwrap = x->wantsreturn = x->visible = 1;
    object_obex_autostimulate_set(x, 1);
    const char *given = nullptr;
    if (argc >= 2 && argv[1].a_type == A_OBJ && argv[1].a_w.w_obj &&
        object_classname(argv[1].a_w.w_obj) == SYM(dictionary) &&
        dictionary_getstring(reinterpret_cast<t_dictionary *>(argv[1].a_w.w_obj), SYM(text), &given) ==
            KRO_ERR_NONE &&
        given)
        textfield_settext(x, given);
    return x;
}

void textfield_free(t_textfield *x)
{
    if (!x)
        return;
    sysmem_freeptr(x->text);
    x->text = nullptr;
}

//==============================================================================
// The text.

void textfield_notifytextchanged(t_textfield *x)
{
    if (!x || !x->ready)
        return;
    if (t_jbox *b = owner_box(x); b && b->patcher) {
        jbox_validaterects(b);
        jbox_boxnotify(b, SYM(textchanged));
    }
    if (x->owner && jbox_findmethod(x->owner, SYM(textchanged)))
        object_method(x->owner, SYM(textchanged));
}

kro_int textfield_settext(t_textfield *x, const char *text)
{
    if (!x || !text)
        return -1;
    if (std::strcmp(text, x->text) == 0)
        return 0;
    settle_owner(x);
    auto length = kro_int(std::strlen(text));
    if (length > x->textsize && !grow_block(x, length)) {
        error("textfield_settext: out of memory\n");
        return -4;
    }
    std::memmove(x->text, text, size_t(length) + 1);
    textfield_notifytextchanged(x);
    return 0;
}

kro_int textfield_resizetextbuffer(t_textfield *x, uint32_t n)
{
    if (!x || n > uint32_t(INT32_MAX - 1))
        return -1;
    return grow_block(x, kro_int(n)) ? 0 : -1;
}

// Adds text at the end (at_start false) or the start, growing the block first.
// Text taken from the field itself is copied before the block can move.
static kro_int add_text(t_textfield *x, const char *text, bool at_start)
{
    if (!x || !text)
        return -1;
    std::string own;
    if (text >= x->text && text <= x->text + x->textsize) {
        own = text;
        text = own.c_str();
    }
    size_t old = std::strlen(x->text), extra = std::strlen(text);
    if (old + extra > size_t(INT32_MAX - 1))
        return -1;
    settle_owner(x);
    if (kro_int(old + extra) > x->textsize && textfield_resizetextbuffer(x, uint32_t(old + extra)) != 0)
        return -1;
    if (at_start) {
        std::memmove(x->text + extra, x->text, old + 1);
        std::memmove(x->text, text, extra);
    } else {
        std::memmove(x->text + old, text, extra + 1);
    }
    textfield_notifytextchanged(x);
    return 0;
}

kro_int textfield_appendtext(t_textfield *x, const char *text) { return add_text(x, text, false); }
kro_int textfield_prependtext(t_textfield *x, const char *text) { return add_text(x, text, true); }

kro_int textfield_gettextptr(t_textfield *x, const char **text, uint32_t *size)
{
    if (!x || !text)
        return -1;
    *text = x->text;
    if (size)
        *size = uint32_t(x->textsize);
    return 0;
}

const char *textfield_getptr(t_textfield *x) { return x ? x->text : nullptr; }

const char *textfield_getptr_forview(t_textfield *x, t_object *view)
{
    if (!x)
        return nullptr;
    if (view && !patcherview_get_locked(view)) {
        const char *frozen = textfield_frozen_text(x);
        if (frozen && *frozen)
            return frozen;
    }
    return x->text;
}

void textfield_appendtodictionary(t_textfield *x, t_dictionary *d)
{
    if (x && d)
        dictionary_appendstring(d, SYM(text), x->text);
}

//==============================================================================
// Editing, layout and painting.

void textfield_seteditview(t_textfield *x, t_object *view)
{
    if (!x)
        return;
    settle_owner(x);
    x->editview = view;
    x->isediting = view ? 1 : 0;
}

t_jfont *textfield_createfont(t_textfield *x)
{
    t_jfont *font = (x && x->owner) ? jbox_createfont(x->owner) : nullptr;
    if (font && x->underline)
        jfont_set_underline(font, 1);
    return font;
}

// The text to lay out in view: the owner class's own "getptr_forview" when
// it has one, else the field's; the empty text's name when that is empty.
static const char *text_for_view(t_textfield *x, t_object *view)
{
    const char *text = nullptr;
    method own = x->owner ? jbox_findmethod(x->owner, SYM(getptr_forview)) : nullptr;
    if (own)
        text = kro_native::fn_cast<const char *(*)(t_object *, t_textfield *, t_object *)>(own)(x->owner, x, view);
    else
        text = textfield_getptr_forview(x, view);
    if (!text || !*text)
        text = x->emptytext ? x->emptytext->s_name : "";
    return text;
}

// The owner box's rectangle the text is laid out in: its rectangle for the
// view when it is in the presentation, else its patching rectangle.
static t_rect layout_rect(t_textfield *x, t_object *view)
{
    t_jbox *b = owner_box(x);
    t_rect r{0, 0, 0, 0};
    if (!b)
        return r;
    jbox_textsize_resolve(b);
    if (!b->presentation || jbox_get_rect_for_view(x->owner, view, &r) != 0)
        r = b->patching_rect;
    return r;
}

kro_int textfield_newtextlayout(t_textfield *x, t_object *view, t_jtextlayout *layout)
{
    if (!x || !layout)
        return -1;
    t_jfont *font = textfield_createfont(x);
    if (!font)
        return -1;
    const char *text = text_for_view(x, view);
    t_rect r = layout_rect(x, view);
    const double *m = x->textmargins;
    kro_int flags = (x->wordwrap ? 0 : JGRAPHICS_TEXTLAYOUT_NOWRAP) | (x->useellipsis ? JGRAPHICS_TEXTLAYOUT_USEELLIPSIS : 0);
    jtextlayout_set(layout, text, font, 0, 0, r.width - m[0] - m[2], r.height - m[1] - m[3],
                    JGRAPHICS_TEXT_JUSTIFICATION_LEFT, flags);
    jfont_destroy(font);
    return 0;
}

// Draws the text into the view's current drawing context: the text colour,
// or grey for the empty text shown in place of an empty field. Nothing in
// the view that edits the text, nor outside painting.
void textfield_paint(t_textfield *x, t_object *view)
{
    if (!x || !view || view == x->editview)
        return;
    t_jgraphics *g = kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view);
    if (!g)
        return;
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, nullptr);
    if (!layout)
        return;
    if (textfield_newtextlayout(x, view, layout) == 0) {
        static const t_jrgba grey{0.5, 0.5, 0.5, 1};
        jtextlayout_settextcolor(layout, (x->text && x->text[0]) ? &x->textcolor : &grey);
        jtextlayout_draw(layout, g);
    }
    jtextlayout_destroy(layout);
}

//==============================================================================
// Measuring.

// The text to measure: the longer of the field's text and the owner's
// frozen text. While editing, a text ending in a line break gets an "M" so
// that its empty last line counts; *copy then holds that copy (caller frees).
static const char *text_to_measure(t_textfield *x, char **copy)
{
    const char *text = x->text;
    const char *frozen = textfield_frozen_text(x);
    size_t length = std::strlen(text);
    if (frozen && std::strlen(frozen) > length) {
        text = frozen;
        length = std::strlen(frozen);
    }
    *copy = nullptr;
    if (!x->isediting || length == 0 || (text[length - 1] != '\r' && text[length - 1] != '\n'))
        return text;
    *copy = static_cast<char *>(sysmem_newptr(kro_int(length + 2)));
    if (!*copy)
        return text;
    std::memcpy(*copy, text, length);
    (*copy)[length] = 'M';
    (*copy)[length + 1] = '\0';
    return *copy;
}

bool textfield_measure(t_textfield *x, double width, t_fieldmeasure *out, bool size)
{
    *out = t_fieldmeasure{};
    t_jfont *font = textfield_createfont(x);
    if (!font)
        return false;
    char *copy = nullptr;
    const char *text = text_to_measure(x, &copy);
    double emw = 0, emh = 0;
    jfont_text_measure(font, "M", &emw, &emh);
    x->emwidth = round_up(emw);
    x->lineheight = round_up(emh);
    const bool raised = width < x->emwidth;  // every narrower box measures as one "M" wide
    width = raised ? x->emwidth : width;
    const double *m = x->textmargins;
    const double sides = m[0] + m[2];
    t_textmeasure tm;
    jfont_text_measure_wrapped_range(font, text, x->wordwrap ? width - m[2] - m[0] : 1000000000.0, &tm, size);
    out->width = round_up(tm.width) + sides;
    out->height = round_up(tm.height) + m[1] + m[3];
    out->lines = kro_int(tm.lines);
    out->minwidth = x->emwidth + sides;
    out->minheight = x->lineheight + m[1] + m[3];
    const double infinite = std::numeric_limits<double>::infinity();
    out->samefrom = !x->wordwrap || raised || tm.samefrom + sides < x->emwidth ? -infinite : tm.samefrom + sides;
    out->sameto = !x->wordwrap ? infinite : tm.sameto + sides;
    jfont_destroy(font);
    sysmem_freeptr(copy);
    return true;
}

void textfield_getlayoutinfo(t_textfield *x, kro_int includewhitespace, double *width, double *height,
                             kro_int *numlines, double *minwidth, double *minheight)
{
    (void)includewhitespace;  // the spaces where lines break never widen the text
    t_fieldmeasure fm;
    if (!textfield_measure(x, width ? *width : std::numeric_limits<double>::infinity(), &fm))
        return;  // no font: nothing is answered
    if (width)
        *width = fm.width;
    if (height)
        *height = fm.height;
    if (numlines)
        *numlines = fm.lines;
    if (minwidth)
        *minwidth = fm.minwidth;
    if (minheight)
        *minheight = fm.minheight;
}

//==============================================================================
// Passing attribute changes on.

kro_int textfield_notify(t_textfield *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (!x || !x->ready || msg != SYM(attr_modified) || sender != x || !data)
        return 0;
    t_jbox *b = owner_box(x);
    if (!b || !b->patcher) {
        error("textfield_notify: no patcher.");
        return 0;
    }
    static const char *const passed[] = {"textcolor", "textmargins", "noactivate", "readonly", "wordwrap",
                                         "useellipsis", "autoscroll", "wantsreturn", "wantstab", "underline"};
    t_symbol *name = reinterpret_cast<t_attr *>(data)->name;
    for (const char *p : passed)
        if (name == gensym(p)) {
            jbox_boxnotify(b, name);
            break;
        }
    return 0;
}

//==============================================================================
// The class.

namespace {

// One attribute of the field. kind: 'c' char, 'o' object, 's' symbol,
// 'r' colour (four doubles), '4' four doubles.
struct field_attr {
    const char *name; // attribute name
    char kind;        // value kind (above)
    kro_int flags;    // attribute flags (0x202: not settable by the user or "canset")
    kro_int offset;   // byte offset in t_textfield
    bool measured;    // the value changes how the text measures
};

} // namespace

#define TF_OFF(field) kro_int(offsetof(t_textfield, field))

static const field_attr s_textfield_attrs[] = {
    {"owner", 'o', 0x202, TF_OFF(owner), false},
    {"textcolor", 'r', 0, TF_OFF(textcolor), false},
    {"textmargins", '4', 0, TF_OFF(textmargins), true},
    {"emptytext", 's', 0, TF_OFF(emptytext), false},
    {"editview", 'o', 0x202, TF_OFF(editview), false},
    {"editonclick", 'c', 0, TF_OFF(editonclick), false},
    {"selectallonedit", 'c', 0, TF_OFF(selectallonedit), false},
    {"noactivate", 'c', 0, TF_OFF(noactivate), false},
    {"readonly", 'c', 0, TF_OFF(readonly), false},
    {"wordwrap", 'c', 0, TF_OFF(wordwrap), true},
    {"useellipsis", 'c', 0, TF_OFF(useellipsis), false},
    {"autoscroll", 'c', 0, TF_OFF(autoscroll), false},
    {"wantsreturn", 'c', 0, TF_OFF(wantsreturn), false},
    {"wantstab", 'c', 0, TF_OFF(wantstab), false},
    {"autofixwidth", 'c', 0, TF_OFF(autofixwidth), false},
    {"isediting", 'c', 0, TF_OFF(isediting), true},
    {"underline", 'c', 0, TF_OFF(underline), true},
    {"dontsave", 'c', 0, TF_OFF(dontsave), false},
    {"visible", 'c', 0, TF_OFF(visible), false},
    {"ready", 'c', 0x202, TF_OFF(ready), false},
};

// The setters of the values that change how the text measures: the owner's
// put-off sizing runs with the old value first.
static kro_int set_measured(t_textfield *x, t_object *attr, kro_int ac, t_atom *av)
{
    settle_owner(x);
    return attr_offset_set(x, attr, ac, av);
}

static kro_int set_measured_array(t_textfield *x, t_object *attr, kro_int ac, t_atom *av)
{
    settle_owner(x);
    return attr_offset_array_set(x, attr, ac, av);
}

static t_object *textfield_make_attr(const field_attr &a)
{
    const method set = a.measured ? as_method(set_measured) : nullptr;
    switch (a.kind) {
    case 'r':
        return attr_offset_array_new(a.name, SYM(float64), 4, a.flags, nullptr, as_method(jgraphics_attr_setrgba), 0,
                                     a.offset);
    case '4':
        return attr_offset_array_new(a.name, SYM(float64), 4, a.flags, nullptr,
                                     a.measured ? as_method(set_measured_array) : nullptr, 0, a.offset);
    case 'o':
        return attr_offset_new(a.name, SYM(object), a.flags, nullptr, nullptr, a.offset);
    case 's':
        return attr_offset_new(a.name, SYM(symbol), a.flags, nullptr, nullptr, a.offset);
    default:
        return attr_offset_new(a.name, SYM(char), a.flags, nullptr, set, a.offset);
    }
}

// The messages of the class, all callable from code only.
static const struct {
    const char *name; // selector
    method fn;        // the function
} s_methods[] = {
    {"newtextlayout", as_method(textfield_newtextlayout)},
    {"createfont", as_method(textfield_createfont)},
    {"paint", as_method(textfield_paint)},
    {"settext", as_method(textfield_settext)},
    {"appendtext", as_method(textfield_appendtext)},
    {"prependtext", as_method(textfield_prependtext)},
    {"gettextptr", as_method(textfield_gettextptr)},
    {"getptr", as_method(textfield_getptr)},
    {"getptr_forview", as_method(textfield_getptr_forview)},
    {"resizetextbuffer", as_method(textfield_resizetextbuffer)},
    {"seteditview", as_method(textfield_seteditview)},
    {"notify", as_method(textfield_notify)},
    {"getlayoutinfo", as_method(textfield_getlayoutinfo)},
    {"appendtodictionary", as_method(textfield_appendtodictionary)},
};

void textfield_initclass(void)
{
    if (s_textfield_class)
        return;
    t_class *c = class_new("textfield", as_method(textfield_new), as_method(textfield_free), kro_int(sizeof(t_textfield)),
                           nullptr, A_GIMME, 0);
    if (!c)
        return;
    for (const auto &m : s_methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
    for (const field_attr &a : s_textfield_attrs)
        if (t_object *attr = textfield_make_attr(a))
            class_addattr(c, attr);
    class_register(SYM(nobox), c);
    s_textfield_class = c;
}
