// picturebox.h - the picture box (box class "fpic"): a box that shows an
// image file ("pic", looked up in the search path) at its natural size from
// the box's top left corner, or scaled to the whole box when "autofit" is on.
// It makes no object and has no inlets or outlets. Main thread.
#pragma once

#include "kro/jbox.h"
#include "kro/jgraphics.h"

// The record of a picture box.
struct t_jfpic {
    t_jbox j_box;         // box header; its `object` is the box itself
    t_symbol *pic;        // attribute "pic": the file name, or the empty symbol
    t_jsurface *surface;  // the picture read from "pic", or null; owned
    kro_int autofit;      // attribute "autofit": 1 scales the picture to the box
};

// Registers the class "fpic" in "box" once (later calls do nothing).
void jfpic_initclass(void);
