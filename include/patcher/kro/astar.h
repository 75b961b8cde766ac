/*
 * astar.h - A* search over integer grid points: the "nobox" classes "astar"
 * (one search) and "astarnode" (one grid point reached). The search's owner
 * may answer "movementcost" (astar, from node, x, y, move) and
 * "heuristiccost" (astar, x, y) with longs, replacing the defaults.
 *
 * Moves from (x, y), y downwards: 0 (x-1, y-1), 1 (x, y-1), 2 (x+1, y-1),
 * 3 (x+1, y), 4 (x+1, y+1), 5 (x, y+1), 6 (x-1, y+1), 7 (x-1, y); the odd
 * ones are orthogonal.
 *
 * Invariants: a grid point is open or closed, never both; the open nodes are
 * taken smallest f first and, among equal f, the one inserted last first; a
 * node's id packs both 32-bit coordinates into 64 bits, so no two points
 * share one. The open set and the closed set own their nodes; a search
 * creates at most `maxnodes` nodes and then gives up (-1). Main thread.
 */
#ifndef KRO_ASTAR_H
#define KRO_ASTAR_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* One grid point reached by a search. */
typedef struct _astarnode {
    t_object n_ob;              /* object header */
    struct _astarnode *parent;  /* the node this one was reached from; null for the start */
    kro_int direction;          /* the move (0..7) by which it was reached; 0 for the start */
    kro_int x, y;               /* grid point */
    kro_int f;                  /* g + h */
    kro_int g;                  /* cost from the start */
    kro_int h;                  /* heuristic estimate to the goal */
} t_astarnode;

/* One search. */
typedef struct _astar {
    t_object a_ob;        /* object header */
    t_object *owner;      /* asked for "movementcost" and "heuristiccost"; not owned; may be null */
    void *openlist;       /* both node sets (the open order and a table of points); owns the nodes; internal */
    void *openindex;      /* the same record as openlist; internal */
    void *closedindex;    /* the same record as openlist; internal */
    kro_int startx, starty;
    kro_int goalx, goaly;
    kro_int orthogonal;   /* non-zero: only the moves 1, 3, 5, 7 */
    kro_int maxnodes;     /* most nodes one search makes (default 1,000,000) */
    kro_int nodecount;    /* nodes made by the current search */
    kro_int insertions;   /* insertions into the open set by the current search */
} t_astar;

/* Most nodes a search makes unless maxnodes is changed. */
#define ASTAR_DEFAULT_MAXNODES 1000000

KRO_EXTERN_C_END

#endif /* KRO_ASTAR_H */
