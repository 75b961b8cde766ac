// jpresetview.cpp - what the preset box shows and does with the mouse: a grid
// of bubbles (empty, stored, current, clicked) with the hovered slot ringed
// and numbered; click to recall, shift-click to store, shift-option-click to
// clear; and preset files, JSON documents holding "preset_data".
//
// Geometry: pitch = spacing + bubblesize; columns and rows are what fits in
// the box after the margin; slots are numbered row by row from the top left.
// Main thread (file requests from other threads are deferred to it).
#include <cstdio>
#include <cstring>

#include "files/workgate.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/filedialog.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "patcher/jpreset.h"
#include "patcher/viewgraphicshooks.h"
#include "graphics/jgraphics_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

static constexpr kro_int kShift = 2, kOption = 8;  // modifier bits

//==============================================================================
// Geometry.

static kro_int pitch(t_jpreset *x) { return std::max<kro_int>(1, x->spacing + x->bubblesize); }
// The cast truncates, so a cell that only partly fits is not counted: margin 4, spacing 2 and
// bubblesize 8 make a pitch of 10, and a width of 60 gives (60 - 4) / 10 = 5.6, so 5 columns. A
// box no wider than its margin can yield 0 or a negative count, which callers must handle before
// dividing by it.
static kro_int columns(t_jpreset *x, double w) { return kro_int((w - double(x->margin)) / double(pitch(x))); }
static kro_int rows(t_jpreset *x, double h) { return kro_int((h - double(x->margin)) / double(pitch(x))); }

// Needs cols > 0, since it divides by it, and n counted from 1. With 5 columns, pitch 10 and
// margin 4, slot 7 has 6 % 5 = 1 and 6 / 5 = 1, so its corner is at (14, 14).
static t_rect bubble(t_jpreset *x, kro_int cols, kro_int n)
{
    const kro_int p = pitch(x);
    return {double(((n - 1) % cols) * p + x->margin), double(((n - 1) / cols) * p + x->margin), double(x->bubblesize),
            double(x->bubblesize)};
}

static kro_int clamp_cell(double f, kro_int count)
{
    // Both ends are tested on the double before the cast, so a point far outside the box never
    // reaches the integer conversion. With a count of 5, 3.9 gives 3, and 4.0 or anything above
    // gives 4.
    if (f <= 0)
        return 0;
    if (f >= double(count - 1))
        return std::max<kro_int>(0, count - 1);
    return kro_int(f);
}

kro_int jpreset_pt2index(t_jpreset *x, double w, double h, double px, double py)
{
    // At least one column and one row are assumed, so the result is 1 or more even for a box too
    // small to draw a bubble. Points in the margin, between bubbles or past the last one go to a
    // neighbouring slot. In a 60 x 30 box with margin 4 and pitch 10, the point (27, 15) gives
    // column 2, row 1 of 5 columns, so 2 + 5 + 1 = slot 8.
    const kro_int cols = std::max<kro_int>(1, columns(x, w)), nrows = std::max<kro_int>(1, rows(x, h));
    const kro_int col = clamp_cell((px - double(x->margin)) / double(pitch(x)), cols);
    const kro_int row = clamp_cell((py - double(x->margin)) / double(pitch(x)), nrows);
    return col + row * cols + 1;
}

// Without a view the patching rectangle stands in. Callers use only the width and height, because
// bubbles and mouse points are measured from the box's own corner.
static t_rect box_rect(t_jpreset *x, t_object *view)
{
    t_rect r{0, 0, 0, 0};
    if (view)
        jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    else
        jbox_get_patching_rect(&x->box.b_ob, &r);
    return r;
}

static kro_int slot_at(t_jpreset *x, t_object *view, t_pt pt)
{
    const t_rect r = box_rect(x, view);
    return jpreset_pt2index(x, r.width, r.height, pt.x, pt.y);
}

kro_int jpreset_getstate(t_jpreset *x, kro_int n)
{
    t_preobj *p = jpreset_slot(x, n);
    const bool stored = p && p->stored;
    // Clicked is tested before current, so a pressed slot shows as clicked even when it was the
    // last one recalled. An empty slot counts as clicked only while a shift-click waits for its
    // release. Results 0 to 2 also index the colour and pattern arrays in jpreset_paint, so the
    // numbering must stay in step with them.
    if ((stored && n == x->clicked) || (!stored && x->clickstore && n == x->clicked))
        return 0;
    if (stored && n == x->current)
        return 1;
    return stored ? 2 : 3;
}

//==============================================================================
// Painting.

void jpreset_getdrawparams(t_jpreset *x, t_object *, t_jboxdrawparams *p)
{
    if (!p)
        return;
    p->cornersize = 8.0f;
    p->bordersize = 2.0f;
    p->bordercolor = x->bordercolor;
    p->fillcolor = x->bgcolor;
}

static void draw_number(t_jpreset *x, t_jgraphics *g, kro_int n, t_rect b, double W, double H)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(n));
    t_jfont *font = jbox_createfont(&x->box.b_ob);
    double tw = 0, th = 0;
    jfont_text_measure(font, text, &tw, &th);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &x->bgcolor);
    jtextlayout_settextcolor(layout, &x->textcolor);
    t_rect r = b;
    kro_int just = 0x24;
    // The number is drawn inside the bubble when it fits with room to spare. Otherwise it goes
    // beside it, in a rectangle of the bubble's size if the text still fits that, or else of the
    // text's own size.
    if (!(b.width > tw + 1 && b.height > th + 2)) {
        const bool bubblesized = b.width > tw && b.height > th;
        if (!bubblesized) {
            r.width = tw;
            r.height = th;
            just = 0x21;
        }
        r.x = b.x + b.width + double(x->spacing);
        // Flips to the left side when the text would come too near the right edge. For a bubble at
        // x 44, width 8, spacing 2, text width 10 and W 60, 10 + 44 + 8 + 5 = 67 exceeds 58, so
        // the text starts at 44 - 10 - 2 = 32.
        if (tw + b.x + b.width + 5 > W - 2)
            r.x = bubblesized ? b.x - b.width - double(x->spacing) : b.x - tw - double(x->spacing);
        // Text that would run past the bottom is moved up until it ends exactly at H.
        r.y = b.y + th > H ? H - th : b.y;
    }
    jtextlayout_set(layout, text, font, r.x, r.y, r.width, r.height, just, 0);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void jpreset_paint(t_jpreset *x, t_object *view)
{
    t_jgraphics *g = kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view);
    if (!g)
        return;
    const t_rect r = box_rect(x, view);
    const kro_int cols = columns(x, r.width), nrows = rows(x, r.height);
    const t_jrgba *firsts[3] = {&x->clicked1, &x->active1, &x->stored1};
    const t_jrgba *seconds[3] = {&x->clicked2, &x->active2, &x->stored2};
    t_jpattern *cached[3] = {nullptr, nullptr, nullptr};
    // A gradient spans the top to the bottom of one bubble in box coordinates, so it suits a
    // single row only. The patterns are shared by the slots of a row and dropped at the first slot
    // of the next, which keeps at most three alive.
    auto drop = [&cached] {
        for (t_jpattern *&p : cached)
            if (p) {
                jgraphics_pattern_destroy(p);
                p = nullptr;
            }
    };
    t_rect hovered{0, 0, 0, 0};
    bool hovering = false;
    // The cols > 0 test comes first because the body takes a remainder by cols and bubble divides
    // by it.
    for (kro_int n = 1; cols > 0 && n <= cols * nrows; n++) {
        if ((n - 1) % cols == 0)
            drop();
        const t_rect b = bubble(x, cols, n);
        const kro_int state = jpreset_getstate(x, n);
        if (state == 3) {
            jgraphics_set_source_jrgba(g, &x->emptycolor);
        } else {
            if (!cached[state]) {
                cached[state] = jgraphics_pattern_create_linear(0, b.y, 0, b.y + b.height);
                const t_jrgba *a = firsts[state], *c = seconds[state];
                jgraphics_pattern_add_color_stop_rgba(cached[state], 0, a->red, a->green, a->blue, a->alpha);
                jgraphics_pattern_add_color_stop_rgba(cached[state], 1, c->red, c->green, c->blue, c->alpha);
            }
            jgraphics_set_source(g, cached[state]);
        }
        jgraphics_ellipse(g, b.x, b.y, b.width, b.height);
        jgraphics_fill(g);
        // A hovered slot beyond the visible grid is never reached here, so it gets neither ring
        // nor number.
        if (n == x->hover) {
            jgraphics_set_source_jrgba(g, &x->circlecolor);
            jgraphics_set_line_width(g, double(x->spacing));
            jgraphics_ellipse(g, b.x - 1, b.y - 1, b.width + 2, b.height + 2);
            jgraphics_stroke(g);
            hovered = b;
            hovering = true;
        }
    }
    // Frees the patterns of the last row, which no following row start would drop.
    drop();
    // Drawn after the loop so that later bubbles cannot cover a number placed beside its own.
    if (hovering && x->showtrack)
        draw_number(x, g, x->hover, hovered, r.width, r.height);
}

//==============================================================================
// The mouse.

void jpreset_mousedown(t_jpreset *x, t_object *view, t_pt pt, kro_int modifiers)
{
    const kro_int n = slot_at(x, view, pt);
    // Both are reset first, so a press that clears or hits an empty slot leaves nothing for the
    // release to act on.
    x->clickstore = 0;
    x->clicked = 0;
    // The two-key case must come before the shift case, which would otherwise catch it and turn a
    // clear into a store.
    if ((modifiers & kShift) && (modifiers & kOption)) {
        jpreset_clear(x, n);
    } else if (modifiers & kShift) {
        // Only marks the slot; the store itself waits for jpreset_mouseup. Until then
        // jpreset_getstate reports it as clicked, even if it is empty.
        x->clicked = n;
        x->clickstore = 1;
        jbox_redraw(&x->box);
    } else if (jpreset_getstate(x, n) != 3) {
        // The slot number goes out before the recall sends its messages; the store in
        // jpreset_mouseup keeps the same order.
        outlet_int(x->recalloutlet, n);
        jpreset_execute(x, n);
        x->clicked = n;
    }
}

void jpreset_mouseup(t_jpreset *x, t_object *, t_pt, kro_int)
{
    // Stores into the slot that was pressed; the position of the release is not looked at.
    if (x->clickstore && x->clicked) {
        outlet_int(x->storeoutlet, x->clicked);
        jpreset_store(x, x->clicked);
        x->clickstore = 0;
    }
    if (x->clicked) {
        x->clicked = 0;
        jbox_redraw(&x->box);
    }
}

void jpreset_mousemove(t_jpreset *x, t_object *view, t_pt pt, kro_int)
{
    const kro_int n = slot_at(x, view, pt);
    // Redraws only when the pointer enters another slot, not for each movement within one.
    if (n != x->hover) {
        x->hover = n;
        jbox_redraw(&x->box);
    }
}

void jpreset_mouseleave(t_jpreset *x, t_object *, t_pt, kro_int)
{
    if (x->hover) {
        // Slots count from 1, so 0 matches none in jpreset_paint.
        x->hover = 0;
        jbox_redraw(&x->box);
    }
}

//==============================================================================
// Preset files.

// A first symbol is the name; a first long the slot, and a symbol after it the name.
static void parse_file_args(kro_int ac, t_atom *av, kro_int *slot, t_symbol **name)
{
    *slot = 0;
    *name = gensym("");
    // The arguments "3 foo" give slot 3 and name foo, while "foo 3" gives name foo and slot 0. Any
    // other first atom leaves slot 0 and the empty name, which makes the callers open a dialog.
    if (ac > 0 && av[0].a_type == A_SYM) {
        *name = av[0].a_w.w_sym;
    } else if (ac > 0 && av[0].a_type == A_LONG) {
        *slot = av[0].a_w.w_long;
        if (ac > 1 && av[1].a_type == A_SYM)
            *name = av[1].a_w.w_sym;
    }
}

static void file_types(t_jpreset *x, t_fourcc *types, int16_t *count)
{
    if (!x->filetype || !*x->filetype->s_name) {
        typelist_make(types, TYPELIST_KROFILES, count);
        return;
    }
    // A type name shorter than four characters is padded with spaces and a longer one is cut, so
    // "TX" becomes 'T', 'X', ' ', ' '.
    char code[5] = {' ', ' ', ' ', ' ', 0};
    std::memcpy(code, x->filetype->s_name, std::min<size_t>(4, std::strlen(x->filetype->s_name)));
    types[0] = KRO_FOURCC(code[0], code[1], code[2], code[3]);
    *count = 1;
}

static void doread(t_jpreset *x, t_symbol *, kro_int ac, t_atom *av)
{
    kro_int slot = 0;
    t_symbol *name = nullptr;
    parse_file_args(ac, av, &slot, &name);
    t_fourcc types[TYPELIST_SIZE];
    int16_t ntypes = 0;
    file_types(x, types, &ntypes);
    char filename[KRO_FILENAME_MAX];
    int16_t vol = 0;
    t_fourcc type = 0;
    if (*name->s_name) {
        strncpy_zero(filename, name->s_name, sizeof filename);
        if (locatefile_extended(filename, &vol, &type, types, ntypes) != 0) {
            object_error(&x->box.b_ob, "preset: file %s not found", name->s_name);
            return;
        }
    } else {
        filename[0] = 0;
        if (open_dialog(filename, &vol, &type, types, ntypes) != 0)
            return;
    }
    // Checked before parsing, because the type list may also let through files of other types.
    if (type != KRO_FOURCC('J', 'S', 'O', 'N')) {
        object_error(&x->box.b_ob, "importing old preset files not implemented");
        return;
    }
    t_dictionary *d = nullptr;
    if (dictionary_read(filename, vol, &d) != 0 || !d)
        return;
    kro_int n = 0;
    t_atom *atoms = nullptr;
    // A file without "preset_data", or with an empty one, leaves the slots as they are.
    if (dictionary_getatoms(d, SYM(preset_data), &n, &atoms) == 0 && n > 0) {
        jpreset_loaddata(x, n, atoms);
        // Loaded slots may still name their receivers by id or index, so the pending resolution is
        // finished at once.
        jpreset_loadbang(x);
    }
    // Freed last, since the atoms passed to jpreset_loaddata were obtained from d.
    object_free(d);
}

// Writes the presets (slot 0: all) into the file filename of folder vol.
static void write_presets(t_jpreset *x, kro_int slot, const char *filename, int16_t vol)
{
    t_dictionary *d = dictionary_new();
    // jpreset_jsave takes the slot choice from this field, not from an argument. It must return to
    // 0 afterwards, or the next save of the document would write only this slot.
    x->writeslot = slot;
    jpreset_jsave(x, d);
    dictionary_write(d, filename, vol);
    x->writeslot = 0;
    object_free(d);
}

static void dowrite(t_jpreset *x, t_symbol *, kro_int ac, t_atom *av)
{
    kro_int slot = 0;
    t_symbol *name = nullptr;
    parse_file_args(ac, av, &slot, &name);
    char filename[KRO_FILENAME_MAX];
    int16_t vol = 0;
    if (*name->s_name) {
        strncpy_zero(filename, name->s_name, sizeof filename);
        // A document's work may write its presets in the document's folder.
        WorkGateFolder gate("preset", filename, vol);
        if (!gate)
            return;
        write_presets(x, slot, filename, vol);
        return;
    }
    strncpy_zero(filename, "untitled.kropresets", sizeof filename);
    t_fourcc json = KRO_FOURCC('J', 'S', 'O', 'N'), chosen = 0;
    if (saveasdialog_extended(filename, &vol, &chosen, &json, 1) == 0)
        write_presets(x, slot, filename, vol);  // the user chose it
}

// Returns true whenever a storage is linked, whatever its method reports, so a linked box never
// falls back to its own file handling.
static bool forward_to_storage(t_jpreset *x, const char *selector, kro_int ac, t_atom *av)
{
    if (!x->storage)
        return false;
    object_method_typed(x->storage, gensym(selector), ac, av, nullptr);
    return true;
}

void jpreset_read(t_jpreset *x, t_symbol *s, kro_int ac, t_atom *av)
{
    // A linked storage gets the message directly on the calling thread; only the box's own file
    // work is deferred.
    if (!forward_to_storage(x, "read", ac, av))
        defer(x, as_method(doread), s, int16_t(ac), av);
}

void jpreset_write(t_jpreset *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!forward_to_storage(x, "write", ac, av))
        defer(x, as_method(dowrite), s, int16_t(ac), av);
}
