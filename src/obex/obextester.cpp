// obextester.cpp - the class "obex_tester": one method of every argument
// code, attributes of every storage kind, method attributes, sticky
// attribute attributes and defaults, made in a fixed order so that each
// attribute receives exactly the sticky attributes current when it is added.
#include "kro/obextester.h"

#include <cstddef>
#include <mutex>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/obextester_internal.h"

using kro_native::as_method;

// Builds one test class whose methods post what they received and whose attributes cover several
// storage types. Set-up runs behind this flag: the class is created, the method table is added,
// then flags on those methods, then the attributes, then attributes on the attributes, and
// registration comes last. Each stage looks up by name what an earlier one made, so the order
// matters. Instances are built from a dictionary, whose entries are applied over preset field
// values.
static std::once_flag s_obex_tester_once;

#define CS _common_symbols

//==============================================================================
// Methods

static void tester_bang(t_obex_tester *x)
{
    object_post(&x->ob, "obex tester bang");
    cpost("obex tester bang\n");
}

// Installed with A_CANT, which object_method_typedfun refuses with an error, so a message made of
// atoms does not get here; a native object_method call does.
static void tester_cant(t_obex_tester *x)
{
    object_post(&x->ob, "obex tester CANT");
    cpost("obex tester CANT\n");
}

static void tester_int(t_obex_tester *x, kro_int n)
{
    // The casts make the variadic argument match %d whatever the width of kro_int.
    object_post(&x->ob, "obex tester int %d", int(n));
    cpost("obex tester int %d\n", int(n));
}

static void tester_float(t_obex_tester *x, double f)
{
    object_post(&x->ob, "obex tester float %f", f);
    cpost("obex tester float %f\n", f);
}

static void tester_symbol(t_obex_tester *x, t_symbol *s)
{
    object_post(&x->ob, "obex tester symbol %s", s->s_name);
    cpost("obex tester symbol %s\n", s->s_name);
}

static void tester_gimme(t_obex_tester *x, t_symbol *s, kro_int ac, t_atom *av)
{
    object_post(&x->ob, "obex tester gimme: ac %d", int(ac));
}

// Serves two selectors of the table, "anything" and "myhiddenmess"; s tells them apart in the
// posted text.
static void tester_anything(t_obex_tester *x, t_symbol *s, kro_int ac, t_atom *av)
{
    object_post(&x->ob, "obex tester anything: %s", s ? s->s_name : "");
}

// The answer goes into rv, while object_method_typedfun reads the returned pointer as an error
// code, so nullptr means success. That caller refuses a null rv beforehand, which is why rv is not
// checked here.
static void *tester_gimmeback(t_obex_tester *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    kro_int v = ac > 0 && av ? atom_getlong(av) : 0;
    object_post(&x->ob, "obex tester gimmeback av = %d", int(v));
    // Squaring as uint32_t wraps instead of overflowing a signed type: 7 gives 49, -3 gives 9, and
    // 65536 gives 0. Without atoms the answer is -1.
    atom_setlong(rv, ac > 0 && av ? kro_int(uint32_t(v) * uint32_t(v)) : -1);
    return nullptr;
}

// The own accessors of "attrchar".
static kro_int attrchar_get(t_obex_tester *x, t_object *attr, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    // Must succeed before *av is written. The alloc flag is only there for the call; nothing reads
    // it afterwards.
    if (atom_alloc(ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setlong(*av, x->attrchar);
    return 0;
}

static kro_int attrchar_set(t_obex_tester *x, t_object *attr, kro_int ac, t_atom *av)
{
    // An empty list leaves the stored value alone and still counts as success.
    if (ac > 0 && av)
        x->attrchar = atom_getlong(av);
    return 0;
}

// Each row becomes one class_addmethod call whose type list is closed by a 0, so type 0 closes it
// at once and declares no arguments. The row with a null name stops the loop.
struct tester_method {
    const char *name;  // selector
    method fn;         // the function
    int type;          // its one argument code, or 0
};

// The methods, in the order of making.
static const tester_method k_tester_methods[] = {
    {"cant", as_method(tester_cant), A_CANT},
    {"gimme", as_method(tester_gimme), A_GIMME},
    {"gimmeback", as_method(tester_gimmeback), A_GIMMEBACK},
    {"bang", as_method(tester_bang), 0},
    {"int", as_method(tester_int), A_DEFLONG},
    {"float", as_method(tester_float), A_DEFFLOAT},
    {"symbol", as_method(tester_symbol), A_DEFSYM},
    {"anything", as_method(tester_anything), A_GIMME},
    {"myhiddenmess", as_method(tester_anything), A_GIMME},
    {nullptr, nullptr, 0},
};

//==============================================================================
// Class

// A long attribute attribute on the method object of selector.
static void method_flag(t_class *c, const char *selector, const char *flag)
{
    // The method must already be in the class; an unknown selector is skipped silently.
    if (t_object *mo = class_getmethod_object(c, gensym(selector)))
        object_addattr_parse(mo, flag, CS->s_long, 0, "1");
}

// Makes key, holding the symbol value, a sticky attribute of c.
static void sticky(t_class *c, const char *key, const char *value)
{
    t_atom a;
    atom_setsym(&a, gensym(value));
    class_sticky(c, CS->s_sticky_attr, gensym(key),
                 attribute_new_atoms(key, CS->s_symbol, 0, 1, &a));
}

// Byte offset of a field within the instance, which is how an attribute without accessors of its
// own finds its storage.
#define OFF(field) kro_int(offsetof(t_obex_tester, field))

static void add_attributes(t_class *c)
{
    sticky(c, "category", "group1");
    sticky(c, "anotherthing", "so damn sticky");
    class_addattr(c, attr_offset_new("attrchar", CS->s_char, 0, as_method(attrchar_get),
                                     as_method(attrchar_set), OFF(attrchar)));
    class_addattr(c, attr_offset_new("attrint", CS->s_long, 0, nullptr, nullptr, OFF(attrint)));
    // Changes the category for what follows: attrchar and attrint were added under "group1",
    // attrfloat and attrsym come under "group2", and attrintarray is added after the category is
    // cleared.
    sticky(c, "category", "group2");
    class_addattr(c, attr_offset_new("attrfloat", CS->s_float32, 0, nullptr, nullptr, OFF(attrfloat)));
    class_addattr(c, attr_offset_new("attrsym", CS->s_symbol, 0, nullptr, nullptr, OFF(attrsym)));
    class_sticky_clear(c, CS->s_sticky_attr, gensym("category"));
    class_addattr(c, attr_offset_array_new("attrintarray", CS->s_long, 4, 0, nullptr, nullptr, 0,
                                           OFF(attrintarray)));
    class_sticky_clear(c, CS->s_sticky_attr, gensym("all"));
    class_addattr(c, attr_offset_array_new("attratomarray", CS->s_atom, 4, 0, nullptr, nullptr, 0,
                                           OFF(attratomarray)));
}

static void add_attribute_attributes(t_class *c)
{
    class_attr_addattr_parse(c, "attrchar", "default", CS->s_char, 0, "5");
    class_attr_addattr_parse(c, "attrchar", "save", CS->s_long, 0, "1");
    class_attr_addattr_parse(c, "attrint", "save", CS->s_long, 0, "1");
    class_attr_addattr_parse(c, "attrfloat", "default", CS->s_float32, 0, "27.");
    class_attr_addattr_parse(c, "attratomarray", "default", CS->s_atom, 0, "wacky 2 39. stuff");
    const double values[4] = {1, 2, 3, 4};
    // The arguments follow the format letter by letter: c takes 0, D takes the count 4 and the
    // array, s takes the symbol, p takes the text. The count must match the size of values.
    class_attr_addattr_format(c, "attratomarray", "squigglestuff", CS->s_atom, 0, "cDsp", 0, kro_int(4), values,
                              gensym("five"), "6 seven 8.");
}

void obex_tester_init(void)
{
    // A failed class_new also uses up the flag, because the lambda returns normally; later calls
    // do not try again.
    std::call_once(s_obex_tester_once, [] {
        t_class *c = class_new("obex_tester", as_method(obex_tester_new), as_method(+[](t_obex_tester *) {}),
                               kro_int(sizeof(t_obex_tester)), nullptr, A_GIMME, 0);
        if (!c)
            return;
        class_obexoffset_set(c, OFF(obex));
        for (const tester_method *m = k_tester_methods; m->name; m++)
            class_addmethod(c, m->fn, m->name, m->type, 0);
        method_flag(c, "myhiddenmess", "undocumented");
        method_flag(c, "myhiddenmess", "obsolete");
        method_flag(c, "cant", "documentable");
        add_attributes(c);
        add_attribute_attributes(c);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY | 0x2;
        // Registered last, so a lookup by name in this name space finds the class complete.
        class_register(CS->s_nobox, c);
    });
}

//==============================================================================
// Instances

void *obex_tester_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *d = ac > 0 && av && av[0].a_type == A_OBJ ? av[0].a_w.w_obj : nullptr;
    t_class *c = class_findbyname(CS->s_nobox, gensym("obex_tester"));
    // Symbols are unique per text, so comparing pointers compares names. The null test on d comes
    // first because its class name is read next.
    if (!d || object_classname(d) != gensym("dictionary") || !c)
        return nullptr;
    auto *x = static_cast<t_obex_tester *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->attrint = 0;
    x->attrsym = gensym("");
    // Presets 0, 10, 20, 30.
    for (int i = 0; i < 4; i++)
        x->attrintarray[i] = 10 * i;
    // Runs after the presets so that values from the dictionary win over them.
    attr_dictionary_process(x, reinterpret_cast<t_dictionary *>(d));
    return x;
}

void obex_tester_stdargs(t_dictionary *d, t_symbol *s, kro_int ac, t_atom *av)
{
    if (d && ac > 0 && av)
        dictionary_appendsym(d, gensym("attrsym"), atom_getsym(av));
}
