// astar_internal.h - the calls of kro/astar.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/astar.h"

KRO_EXTERN_C_BEGIN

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
