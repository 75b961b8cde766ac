// jgraphicstester.h - the drawing test box "jgraphics_tester": a box for
// developers that paints one of 29 test drawings (snippets) chosen by "int",
// under a user matrix and an optional background pattern, or an image or SVG
// file read with "read".
//
// The snippets live in jgraphicssnippets.cpp; the box in jgraphicstester.cpp.
// Main thread.
#pragma once

#include "kro/jbox.h"
#include "kro/jgraphics.h"
#include "kro/jsvg.h"

// A test drawing: it draws into g in a width x height area (1 x 1 under
// autoscale, else the box's size), the source set to opaque black.
typedef void (*t_jgraphics_tester_snippet)(t_jgraphics *g, double width, double height);

enum { JGRAPHICS_TESTER_NUMSNIPPETS = 29 };

// The box record (a jbox first).
typedef struct _jgraphics_tester {
    t_jbox j_box;                          // box header
    int32_t cursor;                        // -1 none, -2 the drawn cursor, 0 and up a standard cursor
    t_jgraphics_tester_snippet paintmeth;  // the selected drawing; null: none
    double param[4];                       // "param1" .. "param4"; kept for snippets
    t_jmatrix usermatrix;                  // set on the context before painting
    t_jpattern *pattern;                   // background pattern; owned; null: none
    t_jmatrix patternmatrix;               // given to the pattern before painting
    t_jsurface *image;                     // read by "read"; owned; null: none
    t_jsvg *svg;                           // read by "read"; owned; null: none
    double cx0, cy0, r0, cx1, cy1, r1;     // the last gradient asked for
    int32_t radial;                        // 1 when that gradient is radial
    int32_t nstops;                        // colour stops held in stops
    double *stops;                         // nstops x (offset, red, green, blue, alpha); owned
    int32_t autoscale;                     // non-zero: the unit square is scaled to the box
} t_jgraphics_tester;

KRO_EXTERN_C_BEGIN

// Sets up the class "jgraphics_tester" in "box" once (patcher library start-up).
void jgraphics_tester_initclass(void);

KRO_EXTERN_C_END

// The snippet of index n (0 .. 28), null outside.
t_jgraphics_tester_snippet jgraphics_tester_snippet_get(long n);
// The rectangle snippet ("paintmeth rectangle").
void jgraphics_tester_rectangle(t_jgraphics *g, double width, double height);
// The drawings "read" selects: the image or the SVG of the current tester.
void jgraphics_tester_drawimage(t_jgraphics *g, double width, double height);
void jgraphics_tester_drawsvg(t_jgraphics *g, double width, double height);
// Frees the strip chart's surfaces (the last tester box is gone); the next
// paint of the scroll drawing starts a new chart.
void jgraphics_tester_freescroll(void);
// The box the image and SVG drawings read from while it paints; not owned.
void jgraphics_tester_setcurrent(t_jgraphics_tester *x);
