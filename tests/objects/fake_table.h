// fake_table.h - a table-data object of the kind a plug-in supplies: a
// handle of longs answering "gettabhandle" and "getsize".
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/sysmem.h"

namespace kro_test {

struct t_fake_table {
    t_object ob;      // header
    void *obex;       // extension table (registration and clients)
    kro_int **data;   // handle of longs; owned
    kro_int count;    // entries in data
};

inline void *fake_gettabhandle(t_fake_table *x, kro_int ***out)
{
    *out = x->data;
    return nullptr;
}

inline void *fake_getsize(t_fake_table *x, kro_int *out)
{
    *out = x->count;
    return nullptr;
}

inline void fake_free(t_fake_table *x) { sysmem_freehandle(reinterpret_cast<t_handle>(x->data)); }

}  // namespace kro_test
