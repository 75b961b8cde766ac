// jpatcherdrop.cpp - what a patcher offers for things dragged onto an
// unlocked view of it (one table of actions per drag role) and the boxes,
// pastes and windows those actions make.
//
// Box dictionaries are built key by key from the item's raw name, so a
// name holding quotes or "@" adds no keys of its own. Main thread only.
#include <algorithm>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jdrag.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/objmethod.h"
#include "patcher/jbox_internal.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/prototype.h"
#include "patcher/jpatcher_internal.h"
#include "obex/class_internal.h"
#include "obex/dictionary_internal.h"

using kro_native::as_method;

namespace {

// One action offered for a drop. A row whose selector is null ends a list of rows, because
// add_rows stops at the first one it meets.
struct DropRow {
    const char *selector;     // the patcher method that performs it
    const char *description;  // with one "%s" for the item's name
    const char *word;         // extra word (a message box's verb) or null
};

// The actions for one kind of item. Six slots hold at most five actions plus the closing empty
// row; the first table already fills them, so a sixth action needs a larger array or add_rows
// would run past the end.
struct RoleTable {
    const char *roles[2];  // the roles it answers (second may be null)
    DropRow rows[6];       // ends with an empty row
};

// Order matters: patcher_acceptsdrag uses the first table with a matching role and looks no
// further. The general "file" table therefore stays last, so that an item answering both
// "audiofile" and "file" gets the audio actions.
const RoleTable s_tables[] = {
    {{"patcher", "helpfile"},
     {{"drag_patcher_abstraction", "Create an instance of %s as an abstraction", nullptr},
      {"drag_patcher_subpatcher", "Create a subpatcher with the contents of %s", nullptr},
      {"drag_patcher_insert", "Insert the contents of %s into the patcher", nullptr},
      {"drag_patcher_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
      {"drag_patcher_open", "Open %s in a new window", nullptr},
      {}}},
    {{"object", nullptr}, {{"drag_object_new", "Create a new instance of %s", nullptr}, {}}},
    {{"prototype", nullptr}, {{"drag_prototype", "Create a new instance of the %s prototype", nullptr}, {}}},
    {{"clipping", nullptr},
     {{"drag_clipping_patcher", "Insert the contents of %s into the patcher", nullptr},
      {"drag_clipping_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
      {"drag_clipping_open", "Open %s in a new window", nullptr},
      {}}},
    {{"imagefile", nullptr},
     {{"drag_file_message", "Create a message box with 'read %s'", "read"},
      {"drag_image_fpic", "Create an fpic object that loads %s", nullptr},
      {"drag_image_embedded", "Create an embedded image from %s", nullptr},
      {}}},
    {{"audiofile", nullptr},
     {{"drag_file_message", "Create a message box with 'open %s'", "open"},
      {"drag_audiofile_sfplay", "Create an sfplay~ object with %s", nullptr},
      {"drag_audiofile_buffer", "Create a buffer~ object with %s", nullptr},
      {}}},
    {{"audioplugin", nullptr},
     {{"drag_file_message", "Create a message box with 'plug %s'", "plug"},
      {"drag_audioplugin_vst", "Create a vst~ object with %s", nullptr},
      {}}},
    {{"moviefile", nullptr},
     {{"drag_file_message", "Create a message box with 'read %s'", "read"},
      {"drag_movie_imovie", "Create an imovie object with %s", nullptr},
      {"drag_movie_qtmovie", "Create an dvn.qt.movie object that loads %s", nullptr},
      {}}},
    {{"javascript", nullptr},
     {{"drag_javascript_jsui", "Create a jsui object that loads %s", nullptr},
      {"drag_javascript_js", "Create a js object that loads %s", nullptr},
      {}}},
    {{"textfile", nullptr},
     {{"drag_file_message", "Create a message box with 'read %s'", "read"},
      {"drag_text_text", "Create a text object that loads %s", nullptr},
      {}}},
    {{"shader", nullptr},
     {{"drag_file_message", "Create a message box with 'read %s'", "read"},
      {"drag_shader_shader", "Create a dvn.gl.shader object that loads %s", nullptr},
      {"drag_shader_slab", "Create a dvn.gl.slab object that loads %s", nullptr},
      {}}},
    {{"webpage", nullptr}, {{"drag_webpage_jweb", "Create a web browser object that loads %s", nullptr}, {}}},
    {{"folder", nullptr},
     {{"drag_folder_umenu", "Create a umenu object populated with the contents of %s", nullptr},
      {"drag_folder_folder", "Create a folder object that loads %s", nullptr},
      {}}},
    {{"file", nullptr}, {{"drag_file_message", "Create a message box with 'read %s'", "read"}, {}}},
};

// Offered for the "attribute" role, which is tested ahead of the tables above. These texts hold no
// "%s", so describe returns them unchanged and the empty name passed with them has no effect.
const DropRow s_attribute_rows[] = {
    {"drag_attr_dollarargs", "Create a message box with this attribute", nullptr},
    {"drag_attr_values", "Create a message box with this attribute's current values", nullptr},
    {},
};

// The description with the name in place of its "%s", at most 2047 bytes.
std::string describe(const char *format, const std::string &name)
{
    // The format is searched as plain text, not handed to a printf call, so percent signs inside
    // the name are copied literally. For example "Open %s in a new window" with the name "a%d"
    // gives "Open a%d in a new window". Only the first "%s" is replaced.
    std::string text = format;
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    if (text.size() > 2047)
        text.resize(2047);
    return text;
}

// Offers each row to the drag with this patcher as the object that will carry it out. The selector
// and the word are passed as symbols, and a row without a word passes null; drag_file_message is
// the handler that makes use of it.
void add_rows(t_object *drag, t_object *patcher, const DropRow *rows, const std::string &name)
{
    for (const DropRow *r = rows; r->selector; r++)
        jdrag_add(drag, patcher, gensym(r->selector), describe(r->description, name).c_str(),
                  r->word ? gensym(r->word) : nullptr);
}

bool has_role(t_object *drag, const char *role) { return jdrag_matchdragrole(drag, gensym(role), 1) != 0; }

// Returns 1 once the rows of one table have been added, and 0 when the patcher is locked or no
// role matches, in which case nothing has been added.
kro_int patcher_acceptsdrag(t_jpatcher *p, t_object *drag, t_object *view)
{
    t_object *self = &p->p_ob;
    // The lock state of the view decides when there is one, and the patcher's own state only when
    // view is null, since a view can be asked for its lock separately.
    if (view ? patcherview_get_locked(view) : jpatcher_get_locked(self))
        return 0;
    if (has_role(drag, "attribute")) {
        add_rows(drag, self, s_attribute_rows, "");
        return 1;
    }
    // The unquoted name is used here because it is shown to the user in the descriptions and is
    // not parsed.
    const std::string name = jdrag_getitemstring(drag, 0, 0, 0);
    for (const RoleTable &t : s_tables)
        if (has_role(drag, t.roles[0]) || (t.roles[1] && has_role(drag, t.roles[1]))) {
            add_rows(drag, self, t.rows, name);
            return 1;
        }
    return 0;
}

// The flag is widened to pointer size before the call, because object_method takes its arguments
// untyped and a plain int might not fill the slot the receiver reads.
void patcher_dragenter(t_jpatcher *, t_object *, t_object *view)
{
    if (view)
        object_method(view, gensym("dragactive"), reinterpret_cast<void *>(intptr_t(1)));
}

void patcher_dragexit(t_jpatcher *, t_object *, t_object *view)
{
    if (view)
        object_method(view, gensym("dragactive"), reinterpret_cast<void *>(intptr_t(0)));
}

// Registered so that the message has a method; nothing in the patcher or view changes while the
// pointer moves.
void patcher_dragmove(t_jpatcher *) {}

// The recipient passes its source component too, as it does to boxes.
kro_int patcher_dragdrop(t_jpatcher *p, t_object *drag, t_object *view, void *, kro_int x, kro_int y)
{
    // The drag carries out the chosen action by calling back into one of the drag_ methods
    // registered below, so the new box exists, if one could be made, before the view leaves its
    // drag state.
    jdrag_process_drop(drag, &p->p_ob, view, _common_symbols->s_dropaction, double(x), double(y));
    // Sets "dragactive" back to 0, undoing patcher_dragenter. The call is made directly, so the
    // view's state does not depend on a separate "dragexit" following the drop.
    patcher_dragexit(p, drag, view);
    return 0;
}

//==============================================================================
// Making boxes.

std::string bare(t_object *drag) { return jdrag_getitemstring(drag, 0, 0, 0); }
// For names that become part of an object's text, which is split into atoms: the quoting keeps a
// name with spaces in one piece. Where the name is a whole dictionary value or a single atom, bare
// is used instead, as quotes would become part of the name.
std::string quoted(t_object *drag) { return jdrag_getitemstring(drag, 0, 1, 0); }

// A box dictionary of class `kroclass` and the pairs of keys and texts.
t_dictionary *box_dict(const char *kroclass, std::initializer_list<std::pair<const char *, std::string>> keys)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, _common_symbols->s_kroclass, gensym(kroclass));
    for (const auto &[key, value] : keys)
        dictionary_appendsym(d, gensym(key), gensym(value.c_str()));
    return d;
}

// d may be null, as the callers pass on the result of box_dict without stopping. None of them
// frees or touches d after this call.
t_object *make(t_object *drag, t_object *view, t_dictionary *d) { return jdrag_createobject(drag, view, d); }

// cls may hold leading arguments as well as the class name. With "dvn.gl.slab foo @file" as cls,
// the item's name in args becomes the value of @file.
t_object *newobj(t_object *drag, t_object *view, const char *cls, const std::string &args)
{
    return jdrag_createnewobj(drag, view, cls, args.c_str());
}

t_jpatchercontroller *controller(t_jpatcher *p)
{
    return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&p->p_ob));
}

// Attribute drags: the dragged object answers what the message box holds.
void attr_message(t_object *drag, t_object *view, t_symbol *name, kro_int n, const t_atom *atoms, bool boxattr)
{
    std::vector<t_atom> av;
    t_symbol *msg = name;
    if (boxattr) {
        msg = gensym("sendbox");
        av.resize(1);
        atom_setsym(&av[0], name);
    }
    av.insert(av.end(), atoms, atoms + n);
    jdrag_createmessage(drag, view, msg, kro_int(av.size()), av.data());
}

// Builds the message from the atoms the dragged object answers to "getformat". The result is null
// on every path, including after the message box has been made, so it tells a caller nothing about
// success.
t_object *drag_attr_dollarargs(t_jpatcher *, t_object *drag, kro_int index, t_object *view, void *)
{
    t_object *o = jdrag_getobject(drag, index);
    if (!o)
        return nullptr;
    // The method is looked up before it is called, so an object without "sendboxattr" counts as
    // not being a box attribute.
    const bool boxattr = jbox_findmethod(o, gensym("sendboxattr")) && object_method(o, gensym("sendboxattr"));
    // The object fills this array itself and is not told its size, so it must write no more than
    // 16 atoms.
    t_atom format[16];
    // Stays 0 when the object has no "getformat"; the message then holds no format atoms.
    kro_int n = 0;
    if (jbox_findmethod(o, gensym("getformat")))
        object_method(o, gensym("getformat"), &n, format);
    // Keeps the count within the array before attr_message reads it: -1 becomes 0 and 20 becomes
    // 16.
    n = std::min<kro_int>(std::max<kro_int>(n, 0), 16);
    auto *name = static_cast<t_symbol *>(object_method(o, gensym("getmsgname")));
    if (!name)
        return nullptr;
    attr_message(drag, view, name, n, format, boxattr);
    return nullptr;
}

void drag_attr_values(t_jpatcher *, t_object *drag, kro_int index, t_object *view, void *)
{
    t_object *o = jdrag_getobject(drag, index);
    if (!o)
        return;
    const bool boxattr = jbox_findmethod(o, gensym("sendboxattr")) && object_method(o, gensym("sendboxattr"));
    auto *name = static_cast<t_symbol *>(object_method(o, _common_symbols->s_getname));
    kro_int n = 0;
    // The object allocates this array and hands it over, so this method has to free it.
    t_atom *values = nullptr;
    if (jbox_findmethod(o, gensym("getcurrentvalue")))
        object_method(o, gensym("getcurrentvalue"), &n, &values);
    // An attribute without current values makes no message box, unlike drag_attr_dollarargs, which
    // makes one from the name alone.
    if (name && n > 0 && values)
        attr_message(drag, view, name, n, values, boxattr);
    // Freed whether or not a message was made, and only after attr_message has copied the atoms.
    if (values)
        sysmem_freeptr(values);
}

void drag_patcher_abstraction(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    make(drag, view, box_dict("newobj", {{"text", bare(drag)}}));
}

void drag_patcher_subpatcher(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    // The "p" box is made first and the file is then pasted into the patcher it holds, so if the
    // box fails the file is not pasted anywhere. The box text takes the quoted name, the paste the
    // bare one.
    if (t_object *box = newobj(drag, view, "p", quoted(drag)))
        jpatchercontroller_pastefileintoobject(nullptr, jbox_get_object(box), gensym(bare(drag).c_str()));
}

// Pastes into this patcher through its controller, at the drop location, instead of making one box
// for the item. Also serves "drag_clipping_patcher". Does nothing when the patcher has no
// controller.
void drag_patcher_insert(t_jpatcher *p, t_object *drag, kro_int, t_object *, void *)
{
    double x = 0, y = 0;
    jdrag_getlocation(drag, &x, &y);
    if (t_jpatchercontroller *c = controller(p))
        jpatchercontroller_pastefileat(c, gensym(bare(drag).c_str()), x, y);
}

void drag_patcher_bpatcher(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    t_dictionary *d = box_dict("bpatcher", {{"name", bare(drag)}});
    if (d)
        dictionary_appendlong(d, gensym("embed"), 1);
    make(drag, view, d);
}

void drag_patcher_open(t_jpatcher *, t_object *drag, kro_int, t_object *, void *)
{
    // The program's main object is reached through the symbol it is bound to; with nothing bound
    // there, the drop has no effect.
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (!kro)
        return;
    t_atom av[2];
    // A fresh symbol for each call, so two opened files never share this first argument.
    atom_setsym(&av[0], symbol_unique());
    atom_setsym(&av[1], gensym(bare(drag).c_str()));
    object_method_typed(kro, gensym("openfile"), 2, av, nullptr);
}

// A user-interface class gets a box of its own class; any other name, including one that no class
// answers to, becomes the text of a "newobj" box. If "umenu" is such a class the dictionary holds
// only kroclass umenu, while for a plain class "js" it holds kroclass newobj and text js.
void drag_object_new(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    const std::string name = bare(drag);
    t_class *c = class_findbyname(_common_symbols->s_box, gensym(name.c_str()));
    if (c && class_is_ui(c))
        make(drag, view, box_dict(name.c_str(), {}));
    else
        make(drag, view, box_dict("newobj", {{"text", name}}));
}

// Makes a box from the first entry of the prototype's "boxes"; further entries are ignored. A
// prototype without boxes makes nothing.
void drag_prototype(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    const std::string name = bare(drag);
    t_dictionary *proto = nullptr;
    if (prototype_getdictionary(nullptr, gensym(name.c_str()), &proto) != 0 || !proto)
        return;
    t_atomarray *boxes = nullptr;
    t_object *first = nullptr, *box = nullptr;
    if (dictionary_getatomarray(proto, gensym("boxes"), reinterpret_cast<t_object **>(&boxes)) == 0 && boxes) {
        kro_int n = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(boxes, &n, &av);
        // The type is checked before the atom is read as an object, so an empty array or a first
        // entry that is not a dictionary leaves first null.
        if (n > 0 && atom_gettype(av) == A_OBJ)
            first = static_cast<t_object *>(atom_getobj(av));
    }
    // Each entry wraps the box record under the key "box", so one more lookup is needed to reach
    // the record itself.
    if (first && dictionary_getdictionary(reinterpret_cast<t_dictionary *>(first), _common_symbols->s_box, &box) ==
                     0 && box) {
        // The record belongs to proto, which is freed below, so the new box is made from a clone.
        // This also keeps "prototypename" out of the prototype's own dictionary.
        if (t_dictionary *copy = dictionary_clone(reinterpret_cast<t_dictionary *>(box))) {
            dictionary_appendsym(copy, gensym("prototypename"), gensym(name.c_str()));
            make(drag, view, copy);
        }
    }
    // The lookup handed proto to this method, so it is freed on every path that gets this far,
    // with or without a box.
    object_free(proto);
}

// The name travels as a single atom, so spaces do not split it. From the audio table, word is
// "open" and the item x.aif gives the message "open x.aif"; without a word the verb is "read".
void drag_file_message(t_jpatcher *, t_object *drag, kro_int, t_object *view, t_symbol *word)
{
    t_atom a;
    atom_setsym(&a, gensym(bare(drag).c_str()));
    jdrag_createmessage(drag, view, word ? word : gensym("read"), 1, &a);
}

void drag_image_fpic(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    make(drag, view, box_dict("fpic", {{"pic", bare(drag)}}));
}

void drag_image_embedded(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    t_dictionary *d = box_dict("fpic", {{"pic", bare(drag)}});
    if (d)
        dictionary_appendlong(d, gensym("embed"), 1);
    make(drag, view, d);
}

// The file is not part of the box text: the object is made first and then sent "open" with the
// bare name. A box that holds no object is left as it is, without the message.
void drag_audiofile_sfplay(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    t_object *box = newobj(drag, view, "sfplay~", "2");
    t_object *o = box ? jbox_get_object(box) : nullptr;
    if (!o)
        return;
    t_atom a;
    atom_setsym(&a, gensym(bare(drag).c_str()));
    object_method_typed(o, gensym("open"), 1, &a, nullptr);
}

// The name appears twice in the text, first as the buffer's name and then as the file: x.aif gives
// "buffer~ x.aif x.aif -1". Both are quoted, as a space in either would shift the arguments after
// it.
void drag_audiofile_buffer(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    const std::string q = quoted(drag);
    make(drag, view, box_dict("newobj", {{"text", "buffer~ " + q + " " + q + " -1"}}));
}

void drag_audioplugin_vst(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    newobj(drag, view, "vst~", quoted(drag));
}

void drag_movie_imovie(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    make(drag, view, box_dict("imovie", {{"name", bare(drag)}}));
}

void drag_movie_qtmovie(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    newobj(drag, view, "dvn.qt.movie @moviename", quoted(drag));
}

void drag_javascript_jsui(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    make(drag, view, box_dict("jsui", {{"filename", bare(drag)}}));
}

void drag_javascript_js(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    newobj(drag, view, "js", quoted(drag));
}

void drag_text_text(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    newobj(drag, view, "text", quoted(drag));
}

void drag_shader_shader(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    // The names foo and new_shader are fixed, so every box made here carries the same ones; only
    // the value of @file comes from the item.
    newobj(drag, view, "dvn.gl.shader foo @name new_shader @file", quoted(drag));
}

void drag_shader_slab(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    newobj(drag, view, "dvn.gl.slab foo @file", quoted(drag));
}

void drag_webpage_jweb(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    make(drag, view, box_dict("jweb", {{"url", bare(drag)}}));
}

void drag_folder_umenu(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    // The bare name goes in as a symbol under "prefix", and the two numeric keys are added only if
    // the dictionary was made.
    t_dictionary *d = box_dict("umenu", {{"prefix", bare(drag)}});
    if (d) {
        dictionary_appendlong(d, gensym("autopopulate"), 1);
        dictionary_appendlong(d, gensym("depth"), 1);
    }
    make(drag, view, d);
}

void drag_folder_folder(t_jpatcher *, t_object *drag, kro_int, t_object *view, void *)
{
    newobj(drag, view, "folder", quoted(drag));
}

}  // namespace

// Every selector in the tables above needs an entry here, or its action would be offered with no
// method to perform it. The three clipping selectors share the patcher handlers.
void jpatcher_drop_addmethods(t_class *c)
{
    const struct {
        const char *name;
        method fn;
    } methods[] = {
        {"acceptsdrag", as_method(patcher_acceptsdrag)},
        {"dragenter", as_method(patcher_dragenter)},
        {"dragmove", as_method(patcher_dragmove)},
        {"dragexit", as_method(patcher_dragexit)},
        {"dragdrop", as_method(patcher_dragdrop)},
        {"drag_attr_dollarargs", as_method(drag_attr_dollarargs)},
        {"drag_attr_values", as_method(drag_attr_values)},
        {"drag_patcher_abstraction", as_method(drag_patcher_abstraction)},
        {"drag_patcher_subpatcher", as_method(drag_patcher_subpatcher)},
        {"drag_patcher_insert", as_method(drag_patcher_insert)},
        {"drag_patcher_bpatcher", as_method(drag_patcher_bpatcher)},
        {"drag_patcher_open", as_method(drag_patcher_open)},
        {"drag_object_new", as_method(drag_object_new)},
        {"drag_prototype", as_method(drag_prototype)},
        {"drag_clipping_patcher", as_method(drag_patcher_insert)},
        {"drag_clipping_bpatcher", as_method(drag_patcher_bpatcher)},
        {"drag_clipping_open", as_method(drag_patcher_open)},
        {"drag_file_message", as_method(drag_file_message)},
        {"drag_image_fpic", as_method(drag_image_fpic)},
        {"drag_image_embedded", as_method(drag_image_embedded)},
        {"drag_audiofile_sfplay", as_method(drag_audiofile_sfplay)},
        {"drag_audiofile_buffer", as_method(drag_audiofile_buffer)},
        {"drag_audioplugin_vst", as_method(drag_audioplugin_vst)},
        {"drag_movie_imovie", as_method(drag_movie_imovie)},
        {"drag_movie_qtmovie", as_method(drag_movie_qtmovie)},
        {"drag_javascript_jsui", as_method(drag_javascript_jsui)},
        {"drag_javascript_js", as_method(drag_javascript_js)},
        {"drag_text_text", as_method(drag_text_text)},
        {"drag_shader_shader", as_method(drag_shader_shader)},
        {"drag_shader_slab", as_method(drag_shader_slab)},
        {"drag_webpage_jweb", as_method(drag_webpage_jweb)},
        {"drag_folder_umenu", as_method(drag_folder_umenu)},
        {"drag_folder_folder", as_method(drag_folder_folder)},
    };
    // Registered as A_CANT, so arguments are passed on without type checks and as_method hides the
    // real signatures. Callers must pass what each function declares; for the drag actions that is
    // the drag, an index, the view and the extra word.
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
}
