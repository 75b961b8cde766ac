// commentbox.h - the comment box (box class "comment"): a box that shows its
// text in its own font and colours over a background that is transparent
// unless set. It makes no object and has no inlets or outlets; its text is
// saved as the box record's "text" (the box base writes it). Text colour and
// background carry named object defaults ("comment_textcolor",
// "comment_bgcolor"). Main thread.
#pragma once

#include "kro/jbox.h"

// The record of a comment box.
struct t_jcomment {
    t_jbox j_box;     // box header; its `object` is the box itself
    t_jrgba bgcolor;  // fill colour, attribute "bgcolor", components 0..1
};

// Registers the class "comment" in "box" once (later calls do nothing).
void jcomment_initclass(void);
