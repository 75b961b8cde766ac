// objectpalette.h - the object palette: a patcher of object icons shown in a
// holder window, grouped in categories ("All", "Recent" and those the
// palette files name), from which one click creates a box in the patcher
// that opened it. One palette serves every view.
#pragma once

#include <string>
#include <vector>

#include "kro/jgraphics.h"
#include "kro/object.h"

struct _dictionary;

// Makes the palette (once) -> its patcher; *palette gets the palette object.
// A rect with a width or height overrides the model's; the rect in use is
// written back.
t_object *objectpalette_startup(t_object **palette, t_rect *rect);
// The preference "objectpalette_bgcolor".
void objectpalette_definepreferences(void);
// The millisecond clock the caption search reads; tests replace it.
extern kro_int (*objectpalette_clock)();

// The palette's rules, open to tests.
namespace objectpalette {
// Whether item a goes before item b: "first" items lead, "last" trail,
// numbered ones before the rest by number, then by action.
bool precedes(struct _dictionary *a, struct _dictionary *b);
// Inserts the item into the list in palette order.
void insert_ordered(std::vector<struct _dictionary *> &items, struct _dictionary *item);
struct Layout {
    int columns = 1;
    double cellWidth = 0, cellHeight = 0, iconSize = 0;
};
// The grid for n icons in a palette of width x height with icon spacing (sx, sy).
Layout layout(int n, double width, double height, double sx, double sy);
// The index of the caption the typed text (lower case) finds, or -1.
int caption_search(const std::vector<std::string> &captions, const std::string &typed);
// The neighbour of index (-1: none) for an arrow key among n icons in columns.
int neighbour(int index, int n, int columns, int keycode);
// Adds an item to the front of the palette's "Recent" (tests reach it).
void add_recent(t_object *palette, t_symbol *action);
// The actions shown by a category, in order (tests read them).
std::vector<std::string> category_actions(t_object *palette, const char *category);
// Adds an item as if read from a palette file (tests and the files reader).
void add_item(t_object *palette, struct _dictionary *item);

// The layout values of the palette model (objectpalettefiles.cpp).
struct Model {
    t_rect rect{78, 289, 554, 256};
    t_rect iconDimensions{0, 0, 48, 48};
    t_rect iconSpacing{12, 40, 60, 80};
    t_rect labelMargin{0, 0, 0, 4};
    t_symbol *labelFont = nullptr;  // null: "Arial"
    double labelFontSize = 12;
    t_jrgba labelColour{1, 1, 1, 1};
    t_jrgba labelTextColour{1, 1, 1, 1};
    t_jrgba paletteColour{0, 0, 0, 0.6};
};
// Every item of the palette files ("object-palettes" of the search path),
// added to the palette in file order -> the number read.
int read_palette_files(t_object *palette);
// The model file ("palette-model.json" in "models") over the defaults: a
// value missing or unreadable keeps its default.
Model read_model(const Model &defaults);
}  // namespace objectpalette
