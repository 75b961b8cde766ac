/*
 * obextester.h - the class "obex_tester", which the kernel registers at
 * start-up to exercise every kind of method and attribute: typed methods of
 * each argument code, method attributes, sticky attribute attributes,
 * attribute defaults and a formatted attribute attribute. Its methods post
 * what they received ("obex tester ...") to the console and to standard
 * output.
 *
 * Main thread.
 */
#ifndef KRO_OBEXTESTER_H
#define KRO_OBEXTESTER_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

/* An instance of "obex_tester". */
typedef struct _obex_tester {
    t_object ob;                  /* object header */
    void *obex;                   /* extension table (the class's extension offset) */
    kro_int attrchar;             /* "attrchar" (type "char", own accessors) */
    kro_int attrint;              /* "attrint" */
    float attrfloat;              /* "attrfloat" */
    t_symbol *attrsym;            /* "attrsym" */
    kro_int attrintarray[4];      /* "attrintarray" */
    t_atom attratomarray[4];      /* "attratomarray" */
} t_obex_tester;

KRO_EXTERN_C_END

#endif /* KRO_OBEXTESTER_H */
