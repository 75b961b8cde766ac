// jpreset.cpp - the preset box "preset": its slots and their records, store,
// recall and clear, the saved form under "preset_data" and its resolution
// against the patcher's boxes, legacy "#X" slot data, the link to a
// "pattrstorage" object, and the functions by which objects' "preset" methods
// write their state (preset_store, preset_set, preset_int).
//
// Invariants in jpreset.h. Slot data read from a document or file is checked
// record by record: a length below 4 or past the end ends that slot's walk.
// Main thread only.
#include "patcher/jpreset.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherscript.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/outlet.h"
#include "kro/preset.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/binbuf_internal.h"
#include "kernel/outlet_internal.h"
#include "kernel/symbol_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

// Slot contents travel as flat records [length, receiver, class, selector, arguments...]. A store
// binds a temporary buffer to "_preset" and lets objects write messages into it, then turns those
// messages into records; a recall sends each record back to its receiver as a typed message.
// Receiver pointers are tracked in the held set, which changes together with object notifications
// so that a freed object is not called. Saving swaps pointers for box ids, and a later resolving
// pass swaps them back before the first recall or save. When a storage object is linked, store,
// recall and clear go to it instead, and the local slots only show which numbers are in use.
#define SYM(name) (_common_symbols->s_##name)

static t_class *s_preset_class = nullptr;   // "preset" in "box"; made once
static t_class *s_preobj_class = nullptr;   // "preobj", not registered
static t_class *s_vpreset_class = nullptr;  // "vpreset", not registered
static t_symbol *ps_semi = nullptr;         // ";"
static t_symbol *ps_slot_modified = nullptr;  // "slot_modified"
static t_symbol *ps_invalid = nullptr;      // "<invalid>"
static t_symbol *ps_preset_binding = nullptr;  // "_preset"

// Bounds slot numbers from messages, saved dictionaries, legacy data and storage lists alike.
// expandto creates every slot up to the number asked for, so an unbounded number would build an
// equally long list.
constexpr kro_int kMaxSlot = 2048;  // highest slot number

static t_object *jpreset_as_obj(t_jpreset *x) { return reinterpret_cast<t_object *>(x); }
static void jpreset_redraw(t_jpreset *x) { jbox_redraw(&x->box); }

//==============================================================================
// Slots.

static void preobj_free(t_preobj *x)
{
    // The slot owns its atomarray; the receivers named inside it are not owned and stay untouched
    // here.
    if (x->data)
        object_free(x->data);
    x->data = nullptr;
}

// A fresh slot holds one placeholder atom, 0, rather than an empty array. Code elsewhere relies on
// this: send_records needs more than one atom before it sends, and vpreset_append replaces data
// shorter than two atoms instead of adding to it.
static t_preobj *preobj_new()
{
    auto *x = static_cast<t_preobj *>(object_alloc(s_preobj_class));
    if (!x)
        return nullptr;
    t_atom zero;
    atom_setlong(&zero, 0);
    x->stored = 0;
    x->data = atomarray_new(1, &zero);
    return x;
}

static t_linklist *new_slotlist()
{
    t_linklist *l = linklist_new();  // frees its slots with itself
    return l;
}

// Grows the list to n slots.
static void expandto(t_linklist *slots, kro_int n)
{
    // With 2 slots and n = 5, three empty slots are appended; a list that is already long enough
    // is left alone. If an allocation fails the list stays short, which is why callers test the
    // slot they fetch afterwards.
    while (linklist_getsize(slots) < n)
        if (t_preobj *p = preobj_new())
            linklist_append(slots, p);
        else
            return;
}

// Slot numbers start at 1 while the list index starts at 0, so slot 1 is index 0. Zero, negative
// numbers and numbers past the end give null.
t_preobj *jpreset_slot(t_jpreset *x, kro_int n)
{
    if (!x || n < 1 || n > linklist_getsize(x->slots))
        return nullptr;
    return static_cast<t_preobj *>(linklist_getindex(x->slots, n - 1));
}

static bool slot_stored(t_preobj *p) { return p && p->stored; }

//==============================================================================
// Weak receivers.

// Becomes a client of o, so that its freeing reaches the box.
static void hold(t_jpreset *x, t_object *o)
{
    // The set keeps one registration per object however many records name it. Null and the preset
    // box itself are never entered.
    if (!o || o == jpreset_as_obj(x) || x->held->count(o))
        return;
    // Only a successful registration enters the set. An object that could not be registered would
    // give no notice of its freeing, and send_records refuses receivers that are not in the set.
    if (object_attach_byptr_register(x, o, SYM(nobox)) == 0)
        x->held->insert(o);
}

// o is being freed: every record naming it gets a null receiver.
static void forget(t_jpreset *x, t_object *o)
{
    // No detach is needed, because the object is already going away; dropping it from the set also
    // keeps release_all from touching it later.
    x->held->erase(o);
    for (kro_int n = 1; n <= linklist_getsize(x->slots); n++) {
        t_preobj *p = jpreset_slot(x, n);
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (!p || !p->data || atomarray_getatoms(p->data, &ac, &av) != 0)
            continue;
        // Edits the slot's own atoms in place. The record keeps its length, class and selector, so
        // the walk over later records is unaffected, and a null receiver is skipped on recall and
        // saved as "<invalid>".
        for (kro_int i = 0; i < ac; i++)
            if (av[i].a_type == A_OBJ && av[i].a_w.w_obj == o)
                atom_setobj(&av[i], nullptr);
    }
}

static void release_all(t_jpreset *x)
{
    for (t_object *o : *x->held)
        object_detach_byptr(x, o);
    x->held->clear();
}

// Calls fn(record start, record length) for each whole record of the atoms;
// a length below 4 or past the end ends the walk.
template <class Fn>
static void each_record(kro_int ac, t_atom *av, Fn fn)
{
    // A record has at least four atoms: length, receiver, class and selector. Since the length
    // counts itself, adding it to i lands on the next record: with lengths 5 and 6 the records
    // start at 0 and 5, and the walk ends at 11.
    for (kro_int i = 0; i < ac;) {
        const kro_int n = av[i].a_type == A_LONG ? av[i].a_w.w_long : 0;
        // Comparing with the atoms left, instead of adding n to i, keeps a huge length from
        // overflowing. The lower bound also guarantees progress, because a length of 0 would loop
        // forever.
        if (n < 4 || n > ac - i)
            return;
        fn(av + i, n);
        i += n;
    }
}

//==============================================================================
// Buffers to records.

// One record [k+1, atoms...] per message of b, appended to data; the
// receivers are held.
static void append_records(t_jpreset *x, t_atomarray *data, t_binbuf *b)
{
    // Atoms gather in message until a semicolon closes it. A message of receiver, class, "set" and
    // 7 becomes the five atoms [5, receiver, class, set, 7]. Atoms after the last semicolon are
    // dropped, since no record is made for them.
    std::vector<t_atom> out, message;
    kro_int ti = 0, vo = 0;
    t_atom a;
    while (binbuf_getatom(b, &ti, &vo, &a) == 0) {
        if (a.a_type != A_SEMI) {
            message.push_back(a);
            continue;
        }
        // Two semicolons in a row would otherwise give a record of length 1, which would end every
        // later walk at that point.
        if (message.empty())
            continue;
        t_atom len;
        atom_setlong(&len, kro_int(message.size()) + 1);
        out.push_back(len);
        out.insert(out.end(), message.begin(), message.end());
        // Holding the receiver now matters because send_records sends only to objects in the held
        // set.
        if (message[0].a_type == A_OBJ)
            hold(x, message[0].a_w.w_obj);
        message.clear();
    }
    if (!out.empty())
        atomarray_appendatoms(data, kro_int(out.size()), out.data());
}

// Binds a fresh buffer to "_preset" while fn runs, then appends what it
// holds to the slot; the name is unbound before the buffer goes.
template <class Fn>
static void collect(t_jpreset *x, t_preobj *slot, Fn fn)
{
    t_binbuf *b = binbuf_new();
    if (!b)
        return;
    // The earlier binding is put back rather than set to null, so a collect that runs inside
    // another one leaves the outer buffer in place.
    t_object *before = ps_preset_binding->s_thing;
    ps_preset_binding->s_thing = reinterpret_cast<t_object *>(b);
    fn();
    ps_preset_binding->s_thing = before;
    // The records are copied out of the buffer before it is freed, and only after fn has returned,
    // so whatever the objects wrote during the call is included.
    append_records(x, slot->data, b);
    object_free(b);
}

//==============================================================================
// Store, recall, clear.

struct StoreWalk {
    t_jpreset *x;        // the preset box
    char exclude;        // outlet 2 is connected
    kro_int count;       // boxes visited
    t_preobj *slot;      // the slot being stored
};

// Gives one box the chance to write its state. Returning 0 lets the iteration go on, so a skipped
// box does not stop the walk.
static int16_t store_box(void *data, t_object *box)
{
    auto *w = static_cast<StoreWalk *>(data);
    w->count++;
    // Object boxes and patchers are left out of the automatic walk. Such objects can still take
    // part when they are wired to the include outlet, which bypasses this function.
    if (object_classname(box) == SYM(newobj))
        return 0;
    t_object *o = jbox_get_object(box);
    if (!o || object_classname(o) == SYM(jpatcher))
        return 0;
    method m = object_getmethod(o, SYM(preset));
    if (!m)
        return 0;
    // Exclusion is tested against the object inside the box, and only when the exclude outlet has
    // a connection at all.
    if (w->exclude && outlet_connected(w->x->excludeoutlet, o))
        return 0;
    // Each box gets its own buffer, so an unterminated message from one object cannot run into the
    // next object's message.
    collect(w->x, w->slot, [m, o] { fn_cast<void *(*)(t_object *)>(m)(o); });
    return 0;
}

void jpreset_store(t_jpreset *x, kro_int n)
{
    // A recall sets executing while it sends. Refusing to store during that time keeps a
    // receiver's reaction from overwriting slots halfway through.
    if (n < 0 || n > kMaxSlot || x->executing)
        return;
    // Slot 0 stands for the current slot, or slot 1 when there is none. Storing to an explicit
    // number, such as 4, leaves current unchanged.
    if (n == 0) {
        if (x->current == 0)
            x->current = 1;
        n = x->current;
    }
    expandto(x->slots, n);
    t_preobj *slot = jpreset_slot(x, n);
    if (!slot)
        return;
    // The slot is emptied first because collect appends; without this, each store would add to the
    // records of the one before.
    atomarray_clear(slot->data);
    // The three sources are tried in a fixed order: a linked storage object, then the objects
    // wired to the include outlet, then the patcher's boxes. In the storage case the local slot
    // keeps no data and serves only to show that the number is used.
    if (x->storage) {
        t_atom a;
        atom_setlong(&a, n);
        object_method_typed(x->storage, gensym("store"), 1, &a, nullptr);
    } else if (outlet_get(x->includeoutlet)) {
        // All objects wired to this outlet write into one shared buffer, unlike the box walk.
        // Their messages are told apart by semicolons alone.
        collect(x, slot, [x] { outlet_anything_exact(x->includeoutlet, SYM(preset), 0, nullptr); });
    } else if (x->box.patcher) {
        StoreWalk w{x, char(outlet_get(x->excludeoutlet) != nullptr), 0, slot};
        jpatcher_iterate(x->box.patcher, store_box, &w, JPATCHER_ITERATE_BOXES, nullptr);
    }
    // Set even when no object wrote anything, so an empty store still counts as stored.
    slot->stored = 1;
    jpreset_redraw(x);
}

// Sends the slot's records to their receivers.
static void send_records(t_jpreset *x, t_preobj *slot)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // Works on a copy because a message can cause objects to be freed or the slot's atoms to
    // change while the loop is running. The copy belongs to this function and is freed at the end.
    if (atomarray_copyatoms(slot->data, &ac, &av) != 0 || !av)
        return;
    // One atom is the placeholder of a new slot and zero atoms is a cleared slot; neither holds a
    // record.
    if (ac > 1) {
        x->executing = 1;
        each_record(ac, av, [x](t_atom *r, kro_int n) {
            // Receivers that are still saved ids, or records with a wrong layout, are passed over
            // without ending the walk.
            if (r[1].a_type != A_OBJ || r[2].a_type != A_SYM || r[3].a_type != A_SYM)
                return;
            t_object *o = r[1].a_w.w_obj;
            // The copy is not updated by forget, so it can still name an object freed by an
            // earlier record. The held set is current, and it has to be checked before the class
            // name is read from the object. The class comparison then stops a message meant for
            // another kind of object from being sent.
            if (!o || !x->held->count(o) || object_classname(o) != r[2].a_w.w_sym)
                return;
            t_atom rv;
            // Four atoms precede the arguments. For [5, receiver, class, set, 7], n - 4 is 1 and r
            // + 4 points at the 7.
            object_method_typed(o, r[3].a_w.w_sym, n - 4, r + 4, &rv);
        });
        x->executing = 0;
    }
    sysmem_freeptr(av);
}

void jpreset_execute(t_jpreset *x, kro_int n)
{
    // A recall can arrive before the loadbang, when receivers are still ids or legacy indexes.
    // Resolving here first lets it find its objects.
    if (x->needsconversion || x->needsresolve)
        jpreset_loadbang(x);
    if (n < 1 || x->executing)
        return;
    // A number beyond the list changes nothing, not even current. An existing but empty slot sends
    // nothing and still becomes current.
    t_preobj *slot = jpreset_slot(x, n);
    if (!slot)
        return;
    if (x->storage) {
        t_atom a;
        atom_setlong(&a, n);
        object_method_typed(x->storage, SYM(int), 1, &a, nullptr);
    } else {
        send_records(x, slot);
    }
    x->current = n;
    jpreset_redraw(x);
}

// Keeps the slot in the list, so the numbers of the slots after it do not shift.
static void clear_slot(t_preobj *p)
{
    if (!p)
        return;
    atomarray_clear(p->data);
    p->stored = 0;
}

// Takes a slot number, 0 for the current slot (slot 1 if none) or -1 for all slots. Like a store,
// it is ignored during a recall.
void jpreset_clear(t_jpreset *x, kro_int n)
{
    if (n < -1 || n > kMaxSlot || x->executing)
        return;
    if (n == 0) {
        if (x->current == 0)
            x->current = 1;
        n = x->current;
    }
    if (x->storage) {
        t_atom a;
        atom_setlong(&a, n);
        // For -1 the message carries no argument, so the atom holding -1 is not passed on. The
        // local slots are not changed in this branch.
        object_method_typed(x->storage, gensym("delete"), n > 0 ? 1 : 0, &a, nullptr);
    } else if (n > 0) {
        clear_slot(jpreset_slot(x, n));
    } else {
        for (kro_int i = 1; i <= linklist_getsize(x->slots); i++)
            clear_slot(jpreset_slot(x, i));
    }
    // If slot 3 is current, clearing 3 or clearing all leaves no current slot, while clearing 2
    // leaves 3 current.
    if (n == x->current || n == -1)
        x->current = 0;
    jpreset_redraw(x);
}

//==============================================================================
// The saved form.

// The id of the box that is or holds o, or "<invalid>". An object without
// a "#B" entry is looked for among the boxes of the preset box's patcher.
static t_symbol *box_id_of(t_jpreset *x, t_object *o)
{
    if (!o)
        return ps_invalid;
    t_object *box = nullptr;
    // The "#B" entry leads from an object to the box around it, and it is that box's id which is
    // saved.
    if (object_obex_lookup(o, SYM(hash_B), &box) == 0 && box)
        return reinterpret_cast<t_jbox *>(box)->id;
    for (t_object *b = x->box.patcher ? jpatcher_get_firstobject(&x->box.patcher->p_ob) : nullptr; b;
         b = jbox_get_nextobject(b))
        if (b == o || reinterpret_cast<t_jbox *>(b)->object == o)
            return reinterpret_cast<t_jbox *>(b)->id;
    return ps_invalid;
}

// Rewrites a copy of a slot's atoms for saving: each receiver pointer becomes the id symbol of its
// box. Length, class, selector and arguments stay as they are, so record boundaries are the same
// in both forms.
static void tosaveformat(t_jpreset *x, kro_int ac, t_atom *av)
{
    for (kro_int i = 0; i < ac;) {
        const kro_int n = av[i].a_type == A_LONG ? av[i].a_w.w_long : 0;
        if (i == ac - 1) {
            std::fputs("overwrite detected\n", stdout);
            return;
        }
        if (n < 4 || n > ac - i)
            return;
        // A receiver that is not an object pointer becomes "<invalid>". Slots whose receivers are
        // still saved ids must therefore be resolved before they come here, or those ids are lost.
        t_symbol *id = av[i + 1].a_type == A_OBJ ? box_id_of(x, av[i + 1].a_w.w_obj) : ps_invalid;
        atom_setsym(&av[i + 1], id ? id : ps_invalid);
        i += n;
    }
}

static kro_int storedcount(t_jpreset *x)
{
    kro_int count = 0;
    for (kro_int n = 1; n <= linklist_getsize(x->slots); n++)
        if (t_preobj *p = jpreset_slot(x, n); slot_stored(p) && p->data)
            count++;
    return count;
}

void jpreset_jsave(t_jpreset *x, t_dictionary *d)
{
    if (!d)
        return;
    // Resolves pending ids first. A document saved before its loadbang would otherwise have its
    // receivers turned into "<invalid>" by tosaveformat.
    jpreset_loadbang(x);
    // With a link only the storage object's name is written, since the slot contents are kept
    // there.
    if (x->storage) {
        dictionary_appendsym(d, gensym("pattrstorage"), x->pattrstorage);
        return;
    }
    if (storedcount(x) == 0)
        return;
    std::vector<t_atom> dicts;
    for (kro_int n = 1; n <= linklist_getsize(x->slots); n++) {
        // A nonzero writeslot limits the output to that one slot; zero writes every stored slot.
        if (x->writeslot && n != x->writeslot)
            continue;
        t_preobj *p = jpreset_slot(x, n);
        kro_int ac = 0;
        t_atom *av = nullptr;
        // The atoms are copied because tosaveformat overwrites receivers, and the live slot must
        // keep its pointers for the next recall.
        if (!slot_stored(p) || atomarray_copyatoms(p->data, &ac, &av) != 0 || ac == 0) {
            sysmem_freeptr(av);
            continue;
        }
        tosaveformat(x, ac, av);
        t_dictionary *entry = dictionary_new();
        // The slot number is saved with the data because empty slots are left out: slots 1 and 4
        // give two entries, numbered 1 and 4.
        dictionary_appendlong(entry, gensym("number"), n);
        dictionary_appendatoms(entry, gensym("data"), ac, av);
        sysmem_freeptr(av);
        t_atom a;
        atom_setobj(&a, entry);
        dicts.push_back(a);
    }
    t_atomarray *array = atomarray_new(kro_int(dicts.size()), dicts.data());
    dictionary_appendatomarray(d, SYM(preset_data), reinterpret_cast<t_object *>(array));
}

// Puts one saved entry into its slot, replacing what was there. An entry without a number in range
// or without data is ignored and creates no slot.
static void appendfromdictionary(t_jpreset *x, t_dictionary *d)
{
    kro_int number = 0, ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getlong(d, gensym("number"), &number) != 0 || number < 1 || number > kMaxSlot)
        return;
    if (dictionary_getatoms(d, gensym("data"), &ac, &av) != 0 || ac < 1)
        return;
    expandto(x->slots, number);
    t_preobj *p = jpreset_slot(x, number);
    if (!p)
        return;
    atomarray_setatoms(p->data, ac, av);
    p->stored = 1;
    // The receivers are still box ids at this point. They are looked up later because the boxes
    // they name may not have been created yet.
    x->needsresolve = 1;
}

void jpreset_loaddata(t_jpreset *x, kro_int ac, t_atom *av)
{
    // Atoms that are not dictionaries are skipped, and the entries around them still load.
    for (kro_int i = 0; i < ac; i++)
        if (av[i].a_type == A_OBJ && av[i].a_w.w_obj && object_classname(av[i].a_w.w_obj) == SYM(dictionary))
            appendfromdictionary(x, reinterpret_cast<t_dictionary *>(av[i].a_w.w_obj));
    if (ac > 0)
        jpreset_redraw(x);
}

static kro_int attr_setpresetdata(t_jpreset *x, t_object *, kro_int ac, t_atom *av)
{
    jpreset_loaddata(x, ac, av);
    return 0;
}

// Receiver of a saved box id: the object of an object box, else the box.
static t_object *receiver_of(t_jpreset *x, t_symbol *id)
{
    if (!id || id == ps_invalid || !x->box.patcher)
        return nullptr;
    t_object *box = jpatcher_getboxfromid(x->box.patcher, id);
    if (!box)
        return nullptr;
    // An object box stands for the object inside it, so that object gets the message. For other
    // boxes the box itself is the receiver.
    return object_classname(box) == SYM(newobj) ? jbox_get_object(box) : box;
}

static void fromsaveformat(t_jpreset *x, t_preobj *p)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // This gets the slot's own atoms, not a copy, so the writes below change the slot directly.
    if (atomarray_getatoms(p->data, &ac, &av) != 0 || !av)
        return;
    each_record(ac, av, [x](t_atom *r, kro_int) {
        t_object *o = r[1].a_type == A_SYM ? receiver_of(x, r[1].a_w.w_sym) : nullptr;
        if (r[1].a_type == A_OBJ)
            return;  // already resolved
        // An id that matches no box leaves a null receiver. The record stays in the slot, is
        // skipped on recall, and is saved as "<invalid>" next time.
        atom_setobj(&r[1], o);
        hold(x, o);
    });
}

// Legacy messages [index, a1, a2, a3, selector, args...] ";" to records.
static void convert(t_jpreset *x, t_preobj *p)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (atomarray_getatoms(p->data, &ac, &av) != 0 || !av)
        return;
    std::vector<t_atom> out;
    kro_int start = 0;
    for (kro_int i = 0; i < ac; i++) {
        if (!(av[i].a_type == A_SYM && av[i].a_w.w_sym == ps_semi) && av[i].a_type != A_SEMI)
            continue;
        const kro_int m = i - start;
        // A message needs its index, three further numbers and a selector; a shorter one is
        // dropped. Either kind of semicolon, the ";" symbol or the semicolon atom, ends a message.
        if (m >= 5) {
            t_object *box = x->box.patcher ? jpatcher_getnthobject(x->box.patcher, atom_getlong(&av[start])) : nullptr;
            t_atom head[3];
            // The new record drops the index and three numbers and gains a length, a receiver and
            // a class, so it has m - 1 atoms. For "3 0 0 0 set 7 ;" m is 6, and the result is the
            // five atoms [5, box, class, set, 7].
            atom_setlong(&head[0], m - 1);
            atom_setobj(&head[1], box);
            atom_setsym(&head[2], box ? object_classname(box) : ps_invalid);
            out.insert(out.end(), head, head + 3);
            out.insert(out.end(), av + start + 4, av + i);
            hold(x, box);
        }
        start = i + 1;
    }
    if (!out.empty())
        atomarray_setatoms(p->data, kro_int(out.size()), out.data());
}

// Turns slot data from its loaded form into live records, once. Recall and save also call it, so
// whichever comes first does the work and later calls return at once.
void jpreset_loadbang(t_jpreset *x)
{
    if (!x->needsconversion && !x->needsresolve)
        return;
    const bool legacy = x->needsconversion;
    // Both flags are cleared before the walk, so a call made while it is running does not convert
    // the same data twice.
    x->needsconversion = 0;
    x->needsresolve = 0;
    for (kro_int n = 1; n <= linklist_getsize(x->slots); n++) {
        t_preobj *p = jpreset_slot(x, n);
        if (!slot_stored(p) || !p->data)
            continue;
        if (legacy)
            convert(x, p);
        else
            fromsaveformat(x, p);
    }
}

//==============================================================================
// Legacy slot data ("#X").

typedef struct _vpreset {
    t_object ob;           // object header
    t_linklist *slots;     // t_preobj; owned until a preset box takes them
} t_vpreset;

// Frees the slots only if no preset box has taken them, and unbinds "#X" only if it still points
// here, so a newer binding survives.
static void vpreset_free(t_vpreset *x)
{
    if (x->slots)
        object_free(x->slots);
    x->slots = nullptr;
    if (SYM(hash_X)->s_thing == &x->ob)
        SYM(hash_X)->s_thing = nullptr;
}

void *vpreset_new(kro_int)
{
    auto *x = static_cast<t_vpreset *>(object_alloc(s_vpreset_class));
    if (!x)
        return nullptr;
    x->slots = new_slotlist();
    // The binding lets following "#X" lines reach this object, and it is also how the next preset
    // box finds the slots.
    SYM(hash_X)->s_thing = &x->ob;
    return x;
}

// "append" slot flag data...: the slot's legacy data.
static void vpreset_append(t_vpreset *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 2 || atom_getlong(av) < 1 || atom_getlong(av) > kMaxSlot)
        return;
    // The first atom is the slot number and the second is skipped, so data begins at av + 2 and
    // has ac - 2 atoms.
    const kro_int n = atom_getlong(av);
    expandto(x->slots, n);
    auto *p = static_cast<t_preobj *>(linklist_getindex(x->slots, n - 1));
    if (!p)
        return;
    p->stored = 1;
    // The first append replaces the placeholder atom. Later ones for the same slot add to the
    // data, which lets a long slot be spread over several messages.
    if (atomarray_getsize(p->data) < 2)
        atomarray_setatoms(p->data, ac - 2, av + 2);
    else
        atomarray_appendatoms(p->data, ac - 2, av + 2);
}

// The slots of a live "vpreset" bound to "#X", taken over; null when none.
static t_linklist *take_legacy_slots()
{
    t_object *o = symbol_boundobject(SYM(hash_X));
    if (!o || object_classname(o) != SYM(vpreset))
        return nullptr;
    auto *v = reinterpret_cast<t_vpreset *>(o);
    t_linklist *slots = v->slots;
    // Ownership passes to the caller. The field must be null before the object is freed, or
    // vpreset_free would free the list being returned.
    v->slots = nullptr;
    object_free(v);
    SYM(hash_X)->s_thing = nullptr;
    return slots;
}

//==============================================================================
// The storage link.

static void set_used_slots(t_jpreset *x)
{
    kro_int count = 0;
    t_atom *slots = nullptr;
    t_atom out[2];
    atom_setobj(&out[0], &count);
    atom_setobj(&out[1], &slots);
    const kro_word err = kro_word(object_method(x->storage, gensym("usedslotlist"), &count, &slots));
    if (err == 0 && slots) {
        for (kro_int i = 0; i < count; i++) {
            const kro_int n = slots[i].a_type == A_LONG ? slots[i].a_w.w_long : 0;
            // Numbers out of range and atoms that are not integers are skipped; in range, the slot
            // is created if needed.
            if (n < 1 || n > kMaxSlot)
                continue;
            expandto(x->slots, n);
            if (t_preobj *p = jpreset_slot(x, n))
                p->stored = 1;
        }
    }
    // The list filled in by the call belongs to this function, so it is released here.
    sysmem_freeptr(slots);
}

// Links to the named box in three steps: register for its notices, remember name and object, then
// copy its used slot numbers. If the name resolves to no box, it returns -1 and nothing is
// changed.
static kro_int pattrstorage_attach(t_jpreset *x, t_symbol *name)
{
    t_jbox *box = x->box.patcher ? jpatcher_resolvebox(x->box.patcher, name, nullptr) : nullptr;
    if (!box)
        return -1;
    object_attach_byptr_register(x, box, SYM(box));
    x->pattrstorage = name;
    x->storage = jbox_get_object(&box->b_ob);
    set_used_slots(x);
    jpreset_redraw(x);
    return 0;
}

static void pattrstorage_detach(t_jpreset *x)
{
    // The box is found again through the stored name, so this has to happen before the name is
    // reset.
    if (x->storage && x->box.patcher)
        if (t_jbox *box = jpatcher_resolvebox(x->box.patcher, x->pattrstorage, nullptr))
            object_detach_byptr(x, box);
    // Must be null before the clear below. With the link still set, jpreset_clear would send
    // "delete" to the storage object instead of emptying the local slots.
    x->storage = nullptr;
    x->pattrstorage = gensym("");
    jpreset_clear(x, -1);
}

static void pattrstorage_change(t_jpreset *x, t_symbol *, kro_int ac, t_atom *av)
{
    t_symbol *name = ac > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym : gensym("");
    if (!*name->s_name) {
        pattrstorage_detach(x);
        return;
    }
    t_object *patcher = nullptr;
    if (object_obex_lookup(x, SYM(hash_P), &patcher) != 0 || !patcher)
        return;
    // The old link goes first. pattrstorage still holds the previous name here, because the
    // attribute's setter only queues the change and does not write the field.
    pattrstorage_detach(x);
    pattrstorage_attach(x, name);
}

static kro_int attr_setpattrstorage(t_jpreset *x, t_object *, kro_int ac, t_atom *av)
{
    // The change runs later from the low-priority queue, not inside the setter. When the attribute
    // is set while a patcher loads, this gives the named box time to exist. At most one atom is
    // passed on.
    defer_low(x, as_method(pattrstorage_change), nullptr, int16_t(ac > 0 ? 1 : 0), av);
    return 0;
}

//==============================================================================
// Messages.

static void jpreset_bang(t_jpreset *x)
{
    // Zero means that no slot is current, and then nothing is sent.
    if (x->current)
        jpreset_execute(x, x->current);
}
static void jpreset_int(t_jpreset *x, kro_int n) { jpreset_execute(x, n); }
// The fraction is cut off, so 2.9 recalls slot 2.
static void jpreset_float(t_jpreset *x, double f) { jpreset_execute(x, kro_int(f)); }
// The numbers in the list are not used; a list recalls the current slot like a bang.
static void jpreset_list(t_jpreset *x, t_symbol *, kro_int, t_atom *) { jpreset_bang(x); }
static void jpreset_store_mess(t_jpreset *x, kro_int n) { jpreset_store(x, n); }
static void jpreset_clear_mess(t_jpreset *x, kro_int n) { jpreset_clear(x, n); }
static void jpreset_clearall(t_jpreset *x) { jpreset_clear(x, -1); }
static void jpreset_name(t_jpreset *x, t_symbol *s) { x->filetype = s ? s : gensym(""); }
static void jpreset_nothing(t_jpreset *) {}

static kro_int jpreset_notify(t_jpreset *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // Freed receivers are handled before anything else, so that their records are nulled before
    // the next recall.
    if (msg == SYM(free) && sender != x && x->held->count(static_cast<t_object *>(sender))) {
        forget(x, static_cast<t_object *>(sender));
        return 0;
    }
    if (sender == x)
        return jbox_notify(&x->box, s, msg, sender, data);
    t_jbox *storagebox = (msg == ps_slot_modified && x->storage && x->box.patcher)
                             ? jpatcher_resolvebox(x->box.patcher, x->pattrstorage, nullptr)
                             : nullptr;
    // The name alone is not enough: the notice must come from the box it resolves to, and that box
    // must still hold the linked object.
    if (storagebox && storagebox == sender && storagebox->object == x->storage) {
        // Kept in a local because detaching resets the field. Detaching and attaching again clears
        // every slot mark and reads the used numbers afresh, so deleted slots disappear as well as
        // new ones appearing.
        t_symbol *name = x->pattrstorage;
        pattrstorage_detach(x);
        pattrstorage_attach(x, name);
    }
    return 0;
}

static void jpreset_assist(t_jpreset *, void *, kro_int io, kro_int index, char *text)
{
    static const char *const outlets[] = {
        "Connect to Objects to Include in a Preset", "Preset Number When Recalled",
        "Connect to Objects to Exclude From a Preset", "Preset Number When Stored"};
    if (!text)
        return;
    if (io == 1)
        std::strcpy(text, "Store or Recall Presets");
    else if (index >= 0 && index < 4)
        std::strcpy(text, outlets[index]);
}

static kro_int jpreset_stdargs(t_dictionary *d, t_symbol *, kro_int ac, t_atom *av)
{
    if (!d)
        return -1;
    // The first four arguments give the box rectangle; with fewer, none is written and the class
    // default applies.
    if (ac >= 4) {
        t_atom rect[4];
        for (int i = 0; i < 4; i++)
            atom_setfloat(&rect[i], atom_getfloat(&av[i]));
        dictionary_appendatoms(d, SYM(patching_rect), 4, rect);
    }
    // Boxes typed with arguments get the sizes 8, 4 and 2, not the attribute defaults 9, 3 and 3.
    // The values reach the object through the dictionary.
    dictionary_appendlong(d, gensym("bubblesize"), 8);
    dictionary_appendlong(d, gensym("margin"), 4);
    dictionary_appendlong(d, gensym("spacing"), 2);
    return 0;
}

//==============================================================================
// Life cycle.

static void apply_defaults(t_jpreset *x);

static void *jpreset_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d)
        return nullptr;
    auto *x = static_cast<t_jpreset *>(object_alloc(s_preset_class));
    if (!x)
        return nullptr;
    x->held = new std::set<t_object *>;
    // Legacy lines come before the box they belong to, so their slots are waiting under "#X".
    // Taking them also frees the helper object and unbinds the name, so the next preset box does
    // not get the same slots.
    x->slots = take_legacy_slots();
    if (x->slots)
        x->needsconversion = 1;
    else
        x->slots = new_slotlist();
    const kro_int err = jbox_new(&x->box, JBOX_NEW_DRAWFIRSTIN | JBOX_NEW_NOBORDER | JBOX_NEW_DRAWINLAST |
                                              JBOX_NEW_GROWBOTH | JBOX_NEW_DRAWBACKGROUND,
                                 argc, argv);
    x->box.object = jpreset_as_obj(x);
    // Outlets are created from right to left, so the last one made is the leftmost. The resulting
    // order is include, recall, exclude, store, which matches the indexes 0 to 3 in
    // jpreset_assist.
    x->storeoutlet = outlet_new(x, nullptr);
    x->excludeoutlet = outlet_new(x, "preset");
    x->recalloutlet = outlet_new(x, nullptr);
    x->includeoutlet = outlet_new(x, "preset");
    x->filetype = gensym("");
    x->pattrstorage = gensym("");
    // Defaults come before attr_dictionary_process, so values saved in the document override them.
    // The slot list must also exist by then, because the "preset_data" setter fills it.
    apply_defaults(x);
    if (!dictionary_hasentry(d, SYM(fontname)))
        x->box.fontname = gensym("Arial");
    if (!dictionary_hasentry(d, gensym("fontsize")))
        x->box.fontsize = 11.;
    if (!dictionary_hasentry(d, SYM(fontface)))
        x->box.fontface = 1;
    attr_dictionary_process(x, d);
    if (err == 0)
        jbox_ready(&x->box);
    return x;
}

static void jpreset_free(t_jpreset *x)
{
    // Detaching clears the slots and looks up a box in the patcher, so it has to come before the
    // slots and the box are torn down.
    if (x->storage)
        pattrstorage_detach(x);
    // Gives up the registrations while the set still lists them; once the set is deleted there is
    // no record of which objects were registered.
    release_all(x);
    delete x->held;
    x->held = nullptr;
    if (x->slots)
        object_free(x->slots);
    x->slots = nullptr;
    jbox_free(&x->box);
}

//==============================================================================
// Functions for objects' "preset" methods.

static t_binbuf *preset_buffer()
{
    // Outside a collect nothing is bound to "_preset", so this gives null and the functions below
    // do nothing. The class test rejects any other object bound to that name.
    t_object *o = symbol_boundobject(ps_preset_binding ? ps_preset_binding : gensym("_preset"));
    return o && object_classname(o) == gensym("binbuf") ? reinterpret_cast<t_binbuf *>(o) : nullptr;
}

extern "C" void preset_store(const char *fmt, ...)
{
    t_binbuf *b = preset_buffer();
    if (!b || !fmt)
        return;
    va_list ap;
    va_start(ap, fmt);
    binbuf_valistinsert(b, fmt, ap);
    va_end(ap);
}

static void preset_message(t_object *obj, const char *selector, kro_int value)
{
    // The format stands for object, symbol, symbol, long. preset_set(obj, 7) writes obj, its class
    // name, "set" and 7, which becomes a record of length 5 that a recall sends back as "set 7".
    if (t_binbuf *b = preset_buffer())
        binbuf_vinsert(b, "ossl", obj, object_classname(obj), gensym(selector), value);
}

extern "C" void preset_set(t_object *obj, kro_int value) { preset_message(obj, "set", value); }
extern "C" void preset_int(t_object *obj, kro_int value) { preset_message(obj, "int", value); }

//==============================================================================
// The class.

namespace {

#define JPRESET_OFF(field) kro_int(offsetof(t_jpreset, field))

struct ColorRow {
    const char *name;
    kro_int offset;
    const char *dflt;
    const char *label;
};

// Used twice: to declare the class attributes and, in apply_defaults, to give each new box its
// colors. A change here therefore reaches both.
const ColorRow s_colors[] = {
    {"bgcolor", JPRESET_OFF(bgcolor), ".94 .94 .94 1.", "Background Color"},
    {"bordercolor", JPRESET_OFF(bordercolor), "0.5 0.5 0.5 1.", "Border Color"},
    {"textcolor", JPRESET_OFF(textcolor), "0.5 0.5 0.5 1.", "Text Color"},
    {"circlecolor", JPRESET_OFF(circlecolor), "0.2 0.2 0.2 0.8", "Circle Color"},
    {"emptycolor", JPRESET_OFF(emptycolor), ".83 .83 .83 1.", "Empty Preset Location Color"},
    {"stored1", JPRESET_OFF(stored1), ".8 .8 .8 1.", "Stored Preset Color 1"},
    {"stored2", JPRESET_OFF(stored2), ".41 .41 .41 1.", "Stored Preset Color 2"},
    {"active1", JPRESET_OFF(active1), ".79 .83 1. 1.", "Active Preset Color 1"},
    {"active2", JPRESET_OFF(active2), ".55 .568 .82 1.", "Active Preset Color 2"},
    {"clicked1", JPRESET_OFF(clicked1), ".68 .937 .658 1.", "Clicked Preset Color 1"},
    {"clicked2", JPRESET_OFF(clicked2), ".576 .733 .514 1.", "Clicked Preset Color 2"},
};

struct ValueRow {
    const char *name;
    t_symbol *type;
    kro_int offset;
    const char *dflt;
    const char *label;
    const char *category;
    const char *style;    // null: none
    const char *minimum;  // null: none; also marks "paint"
};

void add_value(t_class *c, const ValueRow &r)
{
    class_addattr(c, attr_offset_new(r.name, r.type, 0, nullptr, nullptr, r.offset));
    class_attr_addattr_parse(c, r.name, "default", SYM(atom), 0, r.dflt);
    class_attr_addattr_parse(c, r.name, "label", SYM(symbol), 0, r.label);
    class_attr_addattr_parse(c, r.name, "category", SYM(symbol), 0, r.category);
    class_attr_addattr_parse(c, r.name, "save", SYM(long), 0, "1");
    if (r.style)
        class_attr_addattr_parse(c, r.name, "style", SYM(symbol), 0, r.style);
    // A minimum also marks the attribute for repainting, so bubblesize, margin and spacing get
    // both settings while embed and showtrack get neither.
    if (r.minimum) {
        class_attr_addattr_parse(c, r.name, "paint", SYM(long), 0, "1");
        class_attr_addattr_parse(c, r.name, "min", SYM(atom), 0, r.minimum);
    }
}

void add_preset_attributes(t_class *c)
{
    // Built on each call rather than as a static table like s_colors, because SYM reads the common
    // symbols through a pointer that has to be set up first.
    const ValueRow values[] = {
        {"embed", SYM(char), JPRESET_OFF(embed), "1", "Save Preset in Patcher", "Behavior", "onoff", nullptr},
        {"showtrack", SYM(char), JPRESET_OFF(showtrack), "1", "Show Preset Number", "Appearance", "onoff", nullptr},
        {"bubblesize", SYM(long), JPRESET_OFF(bubblesize), "9", "Bubble Size", "Appearance", nullptr, "2"},
        {"margin", SYM(long), JPRESET_OFF(margin), "3", "Margin", "Appearance", nullptr, "0"},
        {"spacing", SYM(long), JPRESET_OFF(spacing), "3", "Bubble Spacing", "Appearance", nullptr, "0"},
    };
    for (const ValueRow &r : values)
        add_value(c, r);
    for (const ColorRow &r : s_colors) {
        class_addattr(c, attr_offset_array_new(r.name, SYM(float64), 4, 0, nullptr,
                                               as_method(jgraphics_attr_setrgba), 0, r.offset));
        class_attr_addattr_parse(c, r.name, "default", SYM(atom), 0, r.dflt);
        class_attr_addattr_parse(c, r.name, "label", SYM(symbol), 0, r.label);
        class_attr_addattr_parse(c, r.name, "category", SYM(symbol), 0, "Color");
        class_attr_addattr_parse(c, r.name, "style", SYM(symbol), 0, "rgba");
        class_attr_addattr_parse(c, r.name, "save", SYM(long), 0, "1");
        class_attr_addattr_parse(c, r.name, "paint", SYM(long), 0, "1");
    }
    // No "save" setting is given, because jpreset_jsave writes the name itself when a link exists.
    class_addattr(c, attr_offset_new("pattrstorage", SYM(symbol), 0, nullptr, as_method(attr_setpattrstorage),
                                     JPRESET_OFF(pattrstorage)));
    // Has no field behind it: setting it passes the atoms to jpreset_loaddata, which fills the
    // slots.
    class_addattr(c, attribute_new("preset_data", SYM(atom), 0x200, nullptr, as_method(attr_setpresetdata)));
    class_attr_addattr_parse(c, "preset_data", "invisible", SYM(long), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", SYM(atom), 0, "0. 0. 100. 40.");
    class_attr_addattr_parse(c, "fontname", "default", SYM(atom), 0, "Arial");
    class_attr_addattr_parse(c, "fontsize", "default", SYM(atom), 0, "11.");
    class_attr_addattr_parse(c, "fontface", "default", SYM(atom), 0, "1");
}

struct PresetMsgRow {
    const char *name;
    method fn;
    kro_int type;
};

// The row with a null name ends the loop in jpreset_initclass, so it must stay last.
const PresetMsgRow s_preset_messages[] = {
    {"bang", as_method(jpreset_bang), A_NOTHING},
    {"int", as_method(jpreset_int), A_LONG},
    {"float", as_method(jpreset_float), A_FLOAT},
    {"list", as_method(jpreset_list), A_GIMME},
    {"store", as_method(jpreset_store_mess), A_LONG},
    {"clear", as_method(jpreset_clear_mess), A_LONG},
    {"clearall", as_method(jpreset_clearall), A_NOTHING},
    {"read", as_method(jpreset_read), A_GIMME},
    {"write", as_method(jpreset_write), A_GIMME},
    {"name", as_method(jpreset_name), A_SYM},
    {"loadbang", as_method(jpreset_loadbang), A_CANT},
    {"jsave", as_method(jpreset_jsave), A_CANT},
    {"notify", as_method(jpreset_notify), A_CANT},
    {"assist", as_method(jpreset_assist), A_CANT},
    {"stdargs", as_method(jpreset_stdargs), A_CANT},
    {"paint", as_method(jpreset_paint), A_CANT},
    {"mousedown", as_method(jpreset_mousedown), A_CANT},
    {"mouseup", as_method(jpreset_mouseup), A_CANT},
    {"mousemove", as_method(jpreset_mousemove), A_CANT},
    {"mouseleave", as_method(jpreset_mouseleave), A_CANT},
    {"getdrawparams", as_method(jpreset_getdrawparams), A_CANT},
    {"mousedrag", as_method(jpreset_nothing), A_CANT},
    {"mouseenter", as_method(jpreset_nothing), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

// The attributes' class defaults, before a dictionary's values.
static void apply_defaults(t_jpreset *x)
{
    // These numbers repeat the defaults in add_preset_attributes and have to be changed together
    // with them.
    x->embed = 1;
    x->showtrack = 1;
    x->bubblesize = 9;
    x->margin = 3;
    x->spacing = 3;
    for (const ColorRow &r : s_colors)
        object_attr_setparse(x, gensym(r.name), r.dflt);
}

void jpreset_initclass(void)
{
    if (s_preset_class)
        return;
    ps_semi = gensym(";");
    ps_slot_modified = gensym("slot_modified");
    ps_invalid = gensym("<invalid>");
    ps_preset_binding = gensym("_preset");
    s_preobj_class = class_new("preobj", nullptr, as_method(preobj_free), kro_int(sizeof(t_preobj)), nullptr, 0, 0);
    s_vpreset_class = class_new("vpreset", nullptr, as_method(vpreset_free), kro_int(sizeof(t_vpreset)), nullptr, 0, 0);
    class_addmethod(s_vpreset_class, as_method(vpreset_append), "append", A_GIMME, 0);
    t_class *c = class_new("preset", as_method(jpreset_new), as_method(jpreset_free), kro_int(sizeof(t_jpreset)),
                           nullptr, A_GIMME, 0);
    // Makes the constructor receive its arguments as a dictionary, which jpreset_new requires;
    // without one it returns null.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    // Comes before add_preset_attributes, which sets defaults on the rectangle and font attributes
    // that this call adds.
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    for (const PresetMsgRow *m = s_preset_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
    add_preset_attributes(c);
    class_register(SYM(box), c);
    s_preset_class = c;
}
