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

/* A new search for owner (may be null); sets both classes up on first use.
 * Caller frees it with object_free. Null when it cannot be made. */
t_astar *astar_new(t_object *owner);
/* The free function: both sets with their nodes. */
void astar_free(t_astar *a);
/* 0 when the goal was reached; -1 when the open set ran empty or the node
 * bound was hit. */
kro_int astar_process(t_astar *a, kro_int startx, kro_int starty, kro_int goalx, kro_int goaly);
/* *count = nodes from the goal back to the start; when non-zero, *points =
 * a new array of *count (x, y) pairs ordered start to goal (caller frees
 * with sysmem_freeptr). *count 0 (points untouched) when the goal is not
 * closed. Nothing when a or count is null. */
void astar_getpath(t_astar *a, kro_int *count, kro_int **points);
/* The default step cost: 14 * dx for a diagonal (dx == dy), else 10 * (dx + dy). */
kro_int astar_movementcost(t_astar *a, t_astarnode *node, kro_int x, kro_int y, kro_int move);
/* The default heuristic: 10 * (|x - goalx| + |y - goaly|). */
kro_int astar_heuristiccost(t_astar *a, kro_int x, kro_int y);

/* ==== Node sets ============================================================ */

/* The 64-bit id of a point. */
uint64_t astar_getnodeid(kro_int x, kro_int y);
/* A new node of the search at (x, y), in no set yet; null when the bound is
 * reached or memory is short. */
t_astarnode *astar_newnode(t_astar *a, kro_int x, kro_int y);
t_astarnode *astar_getopennode(t_astar *a, kro_int x, kro_int y);
t_astarnode *astar_getclosednode(t_astar *a, kro_int x, kro_int y);
/* Into the open (closed) set -> 0; -1 when the point is closed (open). */
kro_int astar_insertopennode(t_astar *a, t_astarnode *node);
kro_int astar_insertclosednode(t_astar *a, t_astarnode *node);
/* Out of the open (closed) set; nothing is freed (the caller owns the node). */
void astar_removeopennode(t_astar *a, t_astarnode *node);
void astar_removeclosednode(t_astar *a, t_astarnode *node);
/* The first open node, taken out of the open set (the caller owns it), or null. */
t_astarnode *astar_popnextopennode(t_astar *a);

KRO_EXTERN_C_END

#endif /* KRO_ASTAR_H */
