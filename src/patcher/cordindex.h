// cordindex.h - each patcher's cords by box: which cords start or end at a
// box, found without walking the patcher's cord list, so that a box's
// notification (moved, resized, freed) and a new cord's duplicate check
// cost what the box's own cords cost, not what the document's cost.
//
// Invariant: a linked cord is listed under each box it ends at (once when
// both ends are one box), in the order the cords were linked (a cord never
// changes its ends once linked, but for a pending cord's destination, which
// jpatchline_completeconnection lists with cordindex_update); the patcher's
// cord list holds them newest first, so the reverse of a box's entry is
// that list's order restricted to the box. Kept by jpatcher_linkline,
// jpatcher_unlinkline and jpatchline_completeconnection. Main thread only.
#pragma once

#include <vector>

#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatchline.h"

// l was linked into p's cord list (its ends as they are now).
void cordindex_add(t_jpatcher *p, t_jpatchline *l);
// A linked cord's ends changed (its destination was completed); nothing when
// l is not linked.
void cordindex_update(t_jpatcher *p, t_jpatchline *l);
// l left p's cord list.
void cordindex_remove(t_jpatcher *p, t_jpatchline *l);
// p's cords are all going (the patcher is freed): its index is dropped.
void cordindex_forget(t_jpatcher *p);

// The linked cords of p that start or end at b, newest first (a copy: the
// caller may free them while walking it).
std::vector<t_jpatchline *> cordindex_at(t_jpatcher *p, const t_jbox *b);
// Whether l is still linked into p's cord list, l being a cord that was
// linked with an end at b (l itself is not read: it may be freed).
bool cordindex_has(t_jpatcher *p, const t_jbox *b, const t_jpatchline *l);
// The linked cord from outlet of box1 to inlet of box2, or null.
t_jpatchline *cordindex_find(t_jpatcher *p, const t_jbox *box1, kro_int outlet, const t_jbox *box2,
                             kro_int inlet);
