// postsym.cpp - a symbol's text posted as an object's line, through
// defer_medium so that calls at interrupt level post from the main thread.
#include "kro/postsym.h"

#include "kro/console.h"
#include "kro/qelem.h"

using kro_native::as_method;

static void post_error(t_object *x, t_symbol *s, int16_t, t_atom *) { object_error(x, "%s", s->s_name); }
static void post_normal(t_object *x, t_symbol *s, int16_t, t_atom *) { object_post(x, "%s", s->s_name); }

void error_sym(t_object *x, t_symbol *s)
{
    if (s)
        defer_medium(x, as_method(post_error), s, 0, nullptr);
}

void post_sym(t_object *x, t_symbol *s)
{
    if (s)
        defer_medium(x, as_method(post_normal), s, 0, nullptr);
}
