// jpatcherservices.cpp - services of a patcher beside its boxes: obtrusive
// errors, editing rules for abstractions, descriptions and help names, the
// search through a patcher tree, the listing of the files a patcher depends
// on, the update of boxes that show a changed abstraction, and the touched
// flag of classes.
//
// Obtrusive errors are dictionaries {"object", "message"} in the patcher's
// list; the object is held weakly: a small watcher object stored in the
// object's extension table is freed with the object and clears every entry
// that names it. An object without an extension table is not kept at all.
// The touched flags live beside the class records, so that no bit of a
// class's own flags is borrowed. Main thread only.
#include "kro/jpatcherservices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/locatefile.h"
#include "kro/msgdebug.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textfield.h"
#include "kernel/consolequeue.h"
#include "kro/jclue.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/symname.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/msgdebug_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/jpatcherservices_internal.h"
#include "obex/class_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

namespace {

// Null, the shared empty symbol and a symbol with zero-length text all count as empty. The null
// test has to come first, as the last test reads through s.
bool is_empty_name(t_symbol *s) { return !s || s == SYM(empty) || !*s->s_name; }
bool is_patcher(void *x) { return x && object_class(x) == jpatcher_class(); }

}  // namespace

//==============================================================================
// Weak references of obtrusive errors.

namespace {

// Stored in a reporting object's extension table; freed with the object.
struct t_watcher {
    // Has to stay the first member: object_alloc makes the watcher and the extension table is
    // handed the address of this header.
    t_object w_ob;       // object header
    // Used as a key and for comparing pointers. It is null only in a watcher that could not be
    // stored, see watch().
    t_object *target;    // the watched object; not owned
};

// Null until make_watcher_class has run. Before that watch() refuses every object, so errors are
// still listed but name no object.
t_class *s_watcher_class = nullptr;  // "jpatcher_errorwatch"; registered once
// Watched object -> the patchers whose lists name it (a patcher once each).
std::unordered_map<t_object *, std::vector<t_jpatcher *>> s_watched;

t_symbol *watch_key() { return sym("#obtrusivewatch"); }

// The field is declared as a plain object and stays null until append_error makes the list, so
// callers that need a list test for null.
t_linklist *errors_of(t_jpatcher *p) { return reinterpret_cast<t_linklist *>(p->obtrusiveerrors); }

t_object *entry_object(t_dictionary *d)
{
    t_object *o = nullptr;
    if (dictionary_getobject(d, SYM(object), &o) != 0)
        return nullptr;
    return o;
}

// The entries of p that name target lose it.
void forget_in(t_jpatcher *p, t_object *target)
{
    for (t_object *e : jpatcher_listitems(errors_of(p))) {
        auto *d = reinterpret_cast<t_dictionary *>(e);
        if (entry_object(d) == target) {
            // The key is written again with null rather than just removed, so the entry keeps its
            // message and its place in the list, and entry_object then answers null.
            dictionary_deleteentry(d, SYM(object));
            dictionary_appendobject_flags(d, SYM(object), nullptr, DICTIONARY_ENTRY_REFERENCE);
        }
    }
}

// Runs as the free method of the watcher class, while the watched object is going away. The target
// is therefore only compared as a pointer, here and in forget_in, and never read through.
void watcher_free(t_watcher *w)
{
    auto it = s_watched.find(w->target);
    if (it == s_watched.end())
        return;
    // The patcher list is moved out first because erasing the map entry would destroy it. With the
    // entry gone, a later object at the same address starts with a list of its own.
    std::vector<t_jpatcher *> patchers = std::move(it->second);
    s_watched.erase(it);
    for (t_jpatcher *p : patchers)
        forget_in(p, w->target);
}

// Watches obj for p -> true when obj can be held (it has an extension table).
bool watch(t_jpatcher *p, t_object *obj)
{
    if (!s_watcher_class)
        return false;
    t_object *existing = nullptr;
    // One watcher serves an object however many patchers name it. It is made at the first error,
    // and later calls only add their patcher to the list in s_watched.
    if (object_obex_lookup(obj, watch_key(), &existing) != 0 || !existing) {
        auto *w = static_cast<t_watcher *>(object_alloc(s_watcher_class));
        if (!w)
            return false;
        w->target = obj;
        if (object_obex_store(obj, watch_key(), &w->w_ob) != 0) {
            // Cleared before the free because watcher_free looks the target up. Left set, it would
            // drop whatever s_watched holds for an object that is still alive. Null is not a key
            // of the map, so the lookup ends at once.
            w->target = nullptr;
            object_free(w);
            return false;
        }
    }
    std::vector<t_jpatcher *> &patchers = s_watched[obj];
    // Keeps each patcher in the list once. One forget_in pass clears all of its entries for the
    // object, so a second mention would only repeat the work.
    if (std::find(patchers.begin(), patchers.end(), p) == patchers.end())
        patchers.push_back(p);
    return true;
}

void make_watcher_class()
{
    // Lets the registration be called again without making a second class.
    if (s_watcher_class)
        return;
    // There is no constructor, since watch() allocates the instances itself. The free method is
    // what ties the life of a list entry's object to the watcher.
    t_class *c = class_new("jpatcher_errorwatch", nullptr, as_method(watcher_free), sizeof(t_watcher), nullptr,
                           A_CANT, 0);
    if (!c)
        return;
    class_register(SYM(nobox), c);
    s_watcher_class = c;
}

}  // namespace

// Needed when a patcher goes away: otherwise an object freed later would make watcher_free walk
// the error list of a patcher that no longer exists. A list left empty here stays in the map until
// its object is freed.
void jpatcher_services_patchergone(t_jpatcher *p)
{
    for (auto &[target, patchers] : s_watched)
        std::erase(patchers, p);
}

//==============================================================================
// Obtrusive errors.

namespace {

// The patcher of p's chain (p, then upward) whose view list holds view.
t_jpatcher *owner_of_view(t_jpatcher *p, t_object *view)
{
    // Climbs because the view found for a subpatcher can be in the view list of a patcher above
    // it, and the error belongs in the list of that one. When no patcher of the chain holds the
    // view, p itself is used.
    for (t_jpatcher *q = p; q; q = jpatcher_getparentpatcher(q))
        if (q->views && linklist_objptr2index(q->views, view) >= 0)
            return q;
    return p;
}

// Compares the text alone, not the object. If two boxes report the same words, only the first
// report is listed, and the entry names the first box.
bool listed(t_jpatcher *p, const char *text)
{
    for (t_object *e : jpatcher_listitems(errors_of(p))) {
        const char *message = nullptr;
        if (dictionary_getstring(reinterpret_cast<t_dictionary *>(e), SYM(message), &message) == 0 && message &&
            std::strcmp(message, text) == 0)
            return true;
    }
    return false;
}

void append_error(t_jpatcher *p, t_object *obj, const char *text)
{
    if (!p->obtrusiveerrors)
        p->obtrusiveerrors = reinterpret_cast<t_object *>(linklist_new());
    // A repeated message ends here, before the object is watched and without a notification, so an
    // error raised over and over adds one entry.
    if (!p->obtrusiveerrors || listed(p, text))
        return;
    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    // An object that cannot be watched is stored as null, because nothing would clear the pointer
    // once the object was freed. The message is listed all the same.
    t_object *held = obj && watch(p, obj) ? obj : nullptr;
    dictionary_appendobject_flags(d, SYM(object), held, DICTIONARY_ENTRY_REFERENCE);
    dictionary_appendstring(d, SYM(message), text);
    linklist_append(errors_of(p), d);
    jpatcher_patchernotify(p, SYM(obtrusiveerror));
}

// Records the error where a window shows it -> false when none does.
bool record_error(t_jpatcher *p, t_object *obj, const char *text)
{
    // The result tells whether a view was found, not whether an entry was added: a message already
    // in the list gives true as well, and so is not sent on to the console.
    t_object *view = p ? jpatcher_getview(p, 7) : nullptr;
    if (!view)
        return false;
    append_error(owner_of_view(p, view), obj, text ? text : "");
    return true;
}

// The patcher an object sits in: itself, its box's, or its holder box's.
t_jpatcher *patcher_of(t_object *x)
{
    // The order matters: each cast is made only after the class test that allows it. What is
    // neither a patcher nor a box is looked up through the box that holds it, and without such a
    // box the answer is null.
    if (is_patcher(x))
        return reinterpret_cast<t_jpatcher *>(x);
    if (class_is_ui(object_class(x)))
        return reinterpret_cast<t_jbox *>(x)->patcher;
    t_jbox *b = jbox_fromobject(x);
    return b ? b->patcher : nullptr;
}

// The console's hook: shown in a window, or left to the console (0).
kro_int console_obtrusive(t_object *x, const char *text)
{
    t_jpatcher *p = x ? patcher_of(x) : nullptr;
    return p && record_error(p, x, text) ? 1 : 0;
}

// Static because its address is handed to the console queue, which may use it after
// install_console_hook has returned.
t_console_hooks s_jpatcherservices_hooks;  // the console's table with our hook in it

void install_console_hook()
{
    const t_console_hooks *current = consolequeue_hooks();
    // A second call stops here, so our table is neither copied onto itself nor set again.
    if (current && current->error_obtrusive == console_obtrusive)
        return;
    // The hooks already in place are copied first, so only error_obtrusive changes. With no table
    // set, the others start as null.
    s_jpatcherservices_hooks = current ? *current : t_console_hooks{};
    s_jpatcherservices_hooks.error_obtrusive = console_obtrusive;
    consolequeue_sethooks(&s_jpatcherservices_hooks);
}

}  // namespace

void jpatcher_error_obtrusive(t_jpatcher *p, t_object *obj, const char *text)
{
    // With no view to show it, the message goes to the console as an ordinary error. It is passed
    // through "%s" so that a percent sign in the text is not read as a format.
    if (!record_error(p, obj, text))
        object_error(obj, "%s", text ? text : "");
}

kro_int jpatcher_clear_obtrusiveerror(t_jpatcher *p, kro_int n)
{
    if (!p || !errors_of(p))
        return 0;
    // An index outside the list deletes nothing: with three errors, 0 to 2 delete one, while -1
    // and 3 leave the list as it is. The notification goes out in either case, but not when there
    // is no list.
    if (n >= 0 && n < linklist_getsize(errors_of(p)))
        linklist_deleteindex(errors_of(p), n);
    jpatcher_patchernotify(p, SYM(obtrusiveerror));
    return 0;
}

kro_int jpatcher_obtrusiveerror_count(t_jpatcher *p)
{
    return p && errors_of(p) ? linklist_getsize(errors_of(p)) : 0;
}

kro_int jpatcher_get_obtrusiveerror(t_jpatcher *p, kro_int n, t_object **obj, const char **text)
{
    // Both results are cleared before the index is checked, so a caller that ignores the -1 reads
    // null and not an old pointer. Either pointer may be null when that part is not wanted.
    if (obj)
        *obj = nullptr;
    if (text)
        *text = nullptr;
    if (!p || !errors_of(p) || n < 0 || n >= linklist_getsize(errors_of(p)))
        return -1;
    auto *d = static_cast<t_dictionary *>(linklist_getindex(errors_of(p), n));
    if (obj)
        *obj = entry_object(d);  // null once the object was freed
    if (text)
        dictionary_getstring(d, SYM(message), text);
    return 0;
}

//==============================================================================
// Editing an abstraction.

namespace {

// fn(q) for q and every patcher below it; with stop_at_files, patchers read
// from a file of their own (and their trees) are left out below q.
template <class Fn>
void each_patcher(t_jpatcher *q, bool stop_at_files, Fn fn)
{
    // q is visited before its boxes and whatever its own pathid is: stop_at_files filters only the
    // patchers found below it.
    fn(q);
    for (t_object *o : jpatcher_listitems(q->boxes)) {
        t_object *inner = reinterpret_cast<t_jbox *>(o)->object;
        kro_int index = 0;
        // object_subpatcher is called with the same index until it answers null, so an object
        // holding several patchers has each of them visited.
        while (void *sub = inner ? object_subpatcher(inner, &index, nullptr) : nullptr) {
            auto *child = static_cast<t_jpatcher *>(sub);
            // An object may answer with the patcher it sits in; without the test against q the
            // recursion would not end. A skipped answer does not end the loop, and the next one is
            // still asked for.
            if (!is_patcher(sub) || child == q || (stop_at_files && child->pathid != 0))
                continue;
            each_patcher(child, stop_at_files, fn);
        }
    }
}

}  // namespace

void jpatcher_applyedit(t_jpatcher *p)
{
    if (!p)
        return;
    each_patcher(p, true, [](t_jpatcher *q) {
        // Below p only patchers without a file are reached, so this test matters for p itself:
        // when p was read from a file, its own flag is left to the caller, as in
        // jpatcher_allowmod.
        if (q->pathid == 0)
            q->noedit = 0;
    });
}

void jpatcher_allowmod(t_jpatcher *p)
{
    t_jpatcher *file = p;
    // Finds the nearest patcher read from a file, starting with p itself. For a subpatcher two
    // levels inside an abstraction that is the abstraction, so the whole file becomes editable at
    // once. If nothing in the chain has a file, nothing changes.
    while (file && file->pathid == 0)
        file = jpatcher_getparentpatcher(file);
    if (!file)
        return;
    // Set here because jpatcher_applyedit does not touch the flag of a patcher that has a file.
    file->noedit = 0;
    file->allowmod = 1;
    jpatcher_applyedit(file);
    if (file->oldformat) {
        const char *warning = nullptr;
        jclue_getmessage(sym("jpatcher"), sym("allowmodwarning"), nullptr, &warning);
        if (warning && *warning)
            jpatcher_error_obtrusive(file, nullptr, warning);
    }
}

void jpatcher_noedit(t_jpatcher *p)
{
    // Goes through file-based patchers too, unlike jpatcher_applyedit, so abstractions nested
    // inside p are covered as well.
    if (p)
        each_patcher(p, false, jpatcher_noedit_fun);
}

kro_int jpatcher_save_disabled(t_jpatcher *p)
{
    if (!p)
        return 1;
    // A patcher inside a box with no file of its own is stored with the patcher around it, so it
    // has nothing to save separately. A null patcher counts as disabled.
    return p->noedit || (p->box && p->pathid == 0);
}

// Takes both flags: a patcher closed to editing can still be saved under another name unless it is
// also in the old format. Null gives 0 here, where jpatcher_save_disabled gives 1.
kro_int jpatcher_saveas_disabled(t_jpatcher *p) { return p && p->noedit && p->oldformat; }

void jpatcher_contextmenu(t_jpatcher *p, kro_int *chosen, t_symbol **label)
{
    if (!p || !chosen)
        return;
    // The message works in two passes. With *chosen at 0 it offers an item by filling in the label
    // and setting *chosen to 1; with *chosen nonzero it carries the item out.
    if (*chosen) {
        jpatcher_openoriginal(p);
        return;
    }
    if (!p->box || !p->noedit)
        return;
    char name[512];
    strncpy_zero(name, p->name ? p->name->s_name : "", sizeof name);
    debracket(name);
    char text[600];
    // The name takes at most 511 characters and the words and quotes around it 16, so 527 plus the
    // closing zero fit in the 600 bytes.
    std::snprintf(text, sizeof text, "Open Original \"%s\"", name);
    if (label)
        *label = gensym(text);
    *chosen = 1;
}

kro_int jpatcher_forbidclose(t_jpatcher *p)
{
    // With nothing on the message stack no object can be in use, so the boxes need not be
    // searched.
    if (!p || msg_stack_objectcount() == 0)
        return 0;
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        t_object *inner = reinterpret_cast<t_jbox *>(o)->object;
        if (inner && msg_stack_contains_object(inner)) {
            // Only the first object found is reported, since one is enough to keep the patcher
            // open.
            object_error_obtrusive(inner, "patcher cannot be closed because objects are in use by debugger");
            return 1;
        }
    }
    return 0;
}

//==============================================================================
// Ids, windows, descriptions.

t_symbol *jpatcher_getpatcherid(t_jpatcher *p) { return p ? p->patcherid : nullptr; }

t_jpatcher *jpatcher_windowalreadyopen(const char *name, int16_t path)
{
    if (!name)
        return nullptr;
    for (t_jpatcher *p : jpatcher_livepatchers()) {
        // The legacy file name counts only when there is no current one. Name and folder must both
        // agree, so files of the same name in two folders are told apart, and patchers inside a
        // box are passed over.
        t_symbol *file = !is_empty_name(p->filename) ? p->filename : p->legacyfilename;
        if (!p->box && file && p->pathid == path && std::strcmp(file->s_name, name) == 0 && jpatcher_getview(p, 3))
            return p;
    }
    return nullptr;
}

namespace {

// The text of a box as typed.
std::string jpatcherservices_box_text(t_jbox *b)
{
    // The text field is asked first, and the stored atoms are turned into text only when there is
    // no field or it gives no text.
    if (t_object *field = jbox_textfield(b))
        if (const char *t = textfield_getptr(reinterpret_cast<t_textfield *>(field)))
            return t;
    if (!b->text)
        return {};
    // The vector starts out zeroed, so the buffer reads as an empty string even before anything is
    // written to it.
    std::vector<char> buf(65536);
    atomtext_totext(buf.data(), kro_int(buf.size()), b->text->a_argc, b->text->a_argv);
    return buf.data();
}

}  // namespace

void jpatcher_getdescription(t_jpatcher *p, char *text, kro_int size)
{
    if (!text || size <= 0)
        return;
    std::string out;
    t_jbox *b = p ? p->box : nullptr;
    t_symbol *cls = b ? object_classname(b) : nullptr;
    if (cls == SYM(newobj) && !is_empty_name(p->filename)) {
        out = std::string("abstraction ") + p->filename->s_name;
    } else if (cls == SYM(newobj)) {
        std::string typed = jpatcherservices_box_text(b);
        // Everything up to the first space is the class name and is dropped: "p drums" becomes
        // "subpatcher drums", and a bare "p" becomes "subpatcher " with nothing after it.
        size_t space = typed.find(' ');
        out = "subpatcher " + (space == std::string::npos ? std::string() : typed.substr(space + 1));
    } else if (cls) {
        out = std::string(cls->s_name) + " " + (is_empty_name(p->filename) ? "" : p->filename->s_name);
    }
    // A patcher that is not in a box leaves out empty, so the caller gets an empty string. Longer
    // text is cut to fit size.
    strncpy_zero(text, out.c_str(), size);
}

namespace {

void strip_patcher_suffix(char *name)
{
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    fileformat_stripsuffix(name, types, count);
}

bool help_file_exists(const char *base, const char *suffix)
{
    char name[KRO_FILENAME_MAX];
    // snprintf returns the length it wanted to write, so a result that reaches the buffer size
    // means the name was cut. Searching for a cut name could find some other file.
    if (std::snprintf(name, sizeof name, "%s%s", base, suffix) >= int(sizeof name))
        return false;
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0, vol = 0;
    t_fourcc type = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    return locatefile_extended(name, &vol, &type, types, count) == 0;
}

}  // namespace

void jpatcher_helpname(t_jpatcher *p, char *text)
{
    // The caller's buffer must hold 512 bytes; the message carries no size to check this against.
    constexpr kro_int size = 512;
    if (!text)
        return;
    *text = 0;
    if (!p)
        return;
    strncpy_zero(text, is_empty_name(p->name) ? "" : p->name->s_name, size);
    strip_patcher_suffix(text);
    // Reached when the patcher has no name or the name was nothing but a suffix. The title stands
    // in, or "patcher" when that is empty too.
    if (!*text)
        strncpy_zero(text, is_empty_name(p->title) ? "patcher" : p->title->s_name, size);
    if (!p->box)
        return;
    // Repeated because the text may now be the title, which has not been stripped yet.
    strip_patcher_suffix(text);
    // The name is kept only if a help file for it can be found: for "drum", first "drum.krohelp",
    // then "drum.help". Otherwise the class of the holding box is used, with "patcher" in place of
    // newobj.
    if (help_file_exists(text, ".krohelp") || help_file_exists(text, ".help"))
        return;
    t_symbol *cls = object_classname(p->box);
    strncpy_zero(text, cls == SYM(newobj) || !cls ? "patcher" : cls->s_name, size);
}

t_symbol *jpatcher_get_windowtitle(t_jpatcher *p, kro_int *flag)
{
    if (flag)
        *flag = 0;
    if (!p)
        return SYM(empty);
    if (!is_empty_name(p->title)) {
        // The flag tells the caller where the text came from: 1 for a title, 0 for the patcher's
        // name or the empty symbol.
        if (flag)
            *flag = 1;
        return p->title;
    }
    return p->name ? p->name : SYM(empty);
}

//==============================================================================
// Search.

namespace {

// What one search looks for and what it found.
struct Search {
    t_jpatcher *top;                             // the patcher searched from
    std::string pattern;                         // lowered unless case-sensitive
    kro_int flags;                               // JPATCHER_FIND_...
    std::vector<t_symbol *> ids;                 // matching boxes of top
    // A vector searched in order, not a map, because the order of first match is part of the
    // result.
    std::vector<std::pair<t_jpatcher *, kro_int>> others;  // other patchers, in order of first match

    bool matches(const char *candidate) const
    {
        if (!candidate || !*candidate)
            return false;
        std::string c(candidate);
        if (!(flags & JPATCHER_FIND_CASE))
            for (char &ch : c)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // With the pattern "osc", the candidate "oscbank" matches by default but not with
        // JPATCHER_FIND_WHOLE, which needs the two to be equal.
        return (flags & JPATCHER_FIND_WHOLE) ? c == pattern : c.find(pattern) != std::string::npos;
    }

    // One enabled test is enough, and the first that matches ends the check, so a box whose text
    // and name both match is found once. The class test reads b->object, so callers must have made
    // sure it is not null.
    bool box_matches(t_jbox *b) const
    {
        if ((flags & JPATCHER_FIND_CLASS) && matches(object_classname(b->object)->s_name))
            return true;
        t_object *field = (flags & JPATCHER_FIND_TEXT) ? jbox_textfield(b) : nullptr;
        if (field && matches(textfield_getptr(reinterpret_cast<t_textfield *>(field))))
            return true;
        return (flags & JPATCHER_FIND_NAME) && !is_empty_name(b->varname) && matches(b->varname->s_name);
    }

    void found(t_jbox *b)
    {
        // Boxes of the searched patcher are reported by id. For the patchers below it only the
        // number of matches is kept.
        if (b->patcher == top) {
            ids.push_back(b->id);
            return;
        }
        for (auto &[q, n] : others)
            if (q == b->patcher) {
                n++;
                return;
            }
        others.emplace_back(b->patcher, 1);
    }
};

int16_t search_box(void *data, t_object *item)
{
    auto *s = static_cast<Search *>(data);
    auto *b = reinterpret_cast<t_jbox *>(item);
    if (b->object && s->box_matches(b))
        s->found(b);
    return 0;
}

// A new array of the atoms, or null for none.
t_atom *atoms_out(const std::vector<t_atom> &atoms)
{
    if (atoms.empty())
        return nullptr;
    auto *out = static_cast<t_atom *>(sysmem_newptr(kro_int(atoms.size() * sizeof(t_atom))));
    // A failed allocation also gives null, which jpatcher_find treats like an empty result.
    if (out)
        std::memcpy(out, atoms.data(), atoms.size() * sizeof(t_atom));
    return out;
}

}  // namespace

kro_int jpatcher_find(t_jpatcher *p, const char *text, kro_int flags, kro_int *count, t_atom **ids, kro_int *pcount,
                      t_atom **pairs)
{
    if (!p || !text || !count || !ids || !pcount || !pairs)
        return -1;
    *count = *pcount = 0;
    *ids = *pairs = nullptr;
    // The pattern is cut to 2047 bytes, then lowered below unless case counts, since
    // Search::matches lowers only the candidate. Empty text finds nothing and still returns 0.
    Search s{p, std::string(text).substr(0, 2047), flags, {}, {}};
    if (s.pattern.empty())
        return 0;
    if (!(flags & JPATCHER_FIND_CASE))
        for (char &ch : s.pattern)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
    jpatcher_iterate(p, search_box, &s, 7, nullptr);
    std::vector<t_atom> found(s.ids.size()), counted;
    for (size_t i = 0; i < s.ids.size(); i++)
        atom_setsym(&found[i], s.ids[i]);
    for (auto &[q, n] : s.others) {
        t_atom pair[2];
        atom_setsym(&pair[0], q->patcherid);
        atom_setlong(&pair[1], n);
        counted.insert(counted.end(), pair, pair + 2);
    }
    // The count is set only when the array exists, so a nonzero count guarantees that there are
    // atoms to read.
    if ((*ids = atoms_out(found)))
        *count = kro_int(found.size());
    // Counts pairs, not atoms: three matches in one subpatcher and one in another give *pcount 2
    // and four atoms, id, 3, id, 1.
    if ((*pairs = atoms_out(counted)))
        *pcount = kro_int(s.others.size());
    return 0;
}

//==============================================================================
// Files.

namespace {

// One line of "listfiles".
struct FileEntry {
    t_object *object;  // the patcher or the object of an external's class
    bool patcher;      // a patcher (else an object)
    std::string name;  // patcher name or class name
};

struct FileList {
    std::vector<FileEntry> entries;

    bool has(bool patcher, const std::string &name) const
    {
        for (const FileEntry &e : entries)
            if (e.patcher == patcher && e.name == name)
                return true;
        return false;
    }

    void add_patcher(t_jpatcher *q)
    {
        std::string name = q->name ? q->name->s_name : "";
        // Patchers without a folder were not read from a file and are left out. Several copies of
        // one abstraction share a name and take one line.
        if (!is_empty_name(jpatcher_getpathname(q)) && !has(true, name))
            entries.push_back({&q->p_ob, true, name});
    }

    void add_object(t_object *o)
    {
        if (is_patcher(o)) {
            add_patcher(reinterpret_cast<t_jpatcher *>(o));
        } else if (class_getpath(object_class(o)) != 0) {
            std::string cls = object_classname(o)->s_name;
            if (!has(false, cls))
                entries.push_back({o, false, cls});
        }
        kro_int index = 0;
        // Asks the object for the patchers it holds. One that the iteration also reaches by itself
        // is dropped by has().
        while (void *sub = object_subpatcher(o, &index, nullptr))
            if (is_patcher(sub))
                add_patcher(static_cast<t_jpatcher *>(sub));
    }
};

int16_t list_object(void *data, t_object *o)
{
    static_cast<FileList *>(data)->add_object(o);
    return 0;
}

void post_entry(const FileEntry &e)
{
    if (e.patcher) {
        auto *q = reinterpret_cast<t_jpatcher *>(e.object);
        t_symbol *folder = jpatcher_getpathname(q);
        t_symbol *file = !is_empty_name(q->filename) ? q->filename : q->legacyfilename;
        // Needs both parts, so a patcher with a folder but no file name posts nothing.
        if (!is_empty_name(folder) && !is_empty_name(file))
            object_post(e.object, "%s/%s", folder->s_name, file->s_name);
        return;
    }
    char name[KRO_FILENAME_MAX], full[KRO_PATH_MAX];
#ifdef _WIN32
    std::snprintf(name, sizeof name, "%s.qze", e.name.c_str());
#else
    std::snprintf(name, sizeof name, "%s.qzo", e.name.c_str());
#endif
    // The path is put together from the folder of the class and the class name with the platform's
    // suffix.
    if (path_topotentialname(class_getpath(object_class(e.object)), name, full, 0) == 0)
        object_post(e.object, "%s", full);
}

}  // namespace

void jpatcher_listfiles(t_jpatcher *p)
{
    if (!p)
        return;
    post("Externals and subpatcher files for %s:", p->name ? p->name->s_name : "");
    FileList list;
    jpatcher_iterate(p, list_object, &list, 3, nullptr);
    // Patchers come before externals, each group by name: patchers "b" and "a" with an external
    // "aa" are listed as a, b, aa.
    std::stable_sort(list.entries.begin(), list.entries.end(), [](const FileEntry &a, const FileEntry &b) {
        if (a.patcher != b.patcher)
            return a.patcher;
        return a.name < b.name;
    });
    for (const FileEntry &e : list.entries)
        post_entry(e);
    post("--------------");
}

kro_int jpatcher_classupdate(t_jpatcher *p, t_symbol *filename)
{
    if (!p || !filename)
        return 0;
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        t_object *inner = b->object;
        kro_int index = 0;
        // Handling "pupdate" may give the box another object. The loop then stops, because inner
        // is no longer the box's object and must not be asked again.
        while (inner && b->object == inner) {
            void *sub = object_subpatcher(inner, &index, nullptr);
            if (!sub)
                break;
            auto *q = static_cast<t_jpatcher *>(sub);
            // File names are interned symbols, so comparing pointers is enough. A patcher opened
            // for changes with "allowmod" is skipped and keeps its edits.
            if (is_patcher(sub) && (q->filename == filename || q->legacyfilename == filename) && !q->allowmod)
                object_method(inner, SYM(pupdate), b, q);
        }
    }
    return 0;
}

void jpatcher_pupdate(t_jpatcher *p, t_object *obj)
{
    if (!p || !obj)
        return;
    int16_t saved = path_getdefault();
    // While the object handles the message, files it opens by name are looked up from the folder
    // of p. The old default is put back afterwards, so other lookups are not affected.
    path_setdefault(int16_t(p->pathid), 0);
    object_method(obj, SYM(pupdate), obj, p);
    path_setdefault(saved, 0);
}

//==============================================================================
// Touched flags.

namespace {
std::unordered_set<const t_class *> s_touched;  // classes whose flag is set
}

void class_touchedflag_set(t_class *c)
{
    if (c)
        s_touched.insert(c);
}

// Needs no null test: null is never put into the set, so erasing it does nothing.
void class_touchedflag_clear(t_class *c) { s_touched.erase(c); }

kro_int class_touchedflag_get(t_class *c) { return c && s_touched.count(c) ? 1 : 0; }

// The class is that of the object in the box. A box that is null or empty gives null, which the
// setters ignore and the getter reports as 0.
static t_class *box_class(t_jbox *b) { return b && b->object ? object_class(b->object) : nullptr; }

// The flag belongs to the class, so setting it through one box shows in every box whose object has
// that class, in other patchers too.
void jbox_set_touchedflag(t_jbox *b, kro_int flag)
{
    if (t_class *c = box_class(b))
        flag ? class_touchedflag_set(c) : class_touchedflag_clear(c);
}

kro_int jbox_get_touchedflag(t_jbox *b) { return class_touchedflag_get(box_class(b)); }

static int16_t untouch(void *, t_object *item)
{
    jbox_set_touchedflag(reinterpret_cast<t_jbox *>(item), 0);
    return 0;
}

// As the flags are kept per class, this also clears them for boxes outside p that share a class
// with a box reached from p.
void jpatcher_touchedflag_clear(t_jpatcher *p)
{
    if (p)
        jpatcher_iterate(p, untouch, nullptr, 7, nullptr);
}

//==============================================================================
// Registration.

namespace {

// The "setclass" message has the same effect as "noedit".
void jpatcher_setclass(t_jpatcher *p) { jpatcher_noedit(p); }
void jpatcher_helpname_mess(t_jpatcher *p, char *text) { jpatcher_helpname(p, text); }

struct ServiceMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // A_CANT or A_NOTHING
};

const ServiceMessage s_service_messages[] = {
    {"allowmod", as_method(jpatcher_allowmod), A_CANT},
    {"noedit", as_method(jpatcher_noedit), A_CANT},
    {"setclass", as_method(jpatcher_setclass), A_CANT},
    {"contextmenu", as_method(jpatcher_contextmenu), A_CANT},
    {"helpname", as_method(jpatcher_helpname_mess), A_CANT},
    {"find", as_method(jpatcher_find), A_CANT},
    {"listfiles", as_method(jpatcher_listfiles), A_NOTHING},
    {"pupdate", as_method(jpatcher_pupdate), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

void jpatcher_services_addmethods(t_class *c)
{
    for (const ServiceMessage *m = s_service_messages; m->name; m++) {
        // class_addmethod reads argument types until it meets 0, so a message without arguments
        // passes the 0 alone.
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
    // Done with the registration of the messages, so that the watcher class exists before the
    // console hook can bring in the first error.
    make_watcher_class();
    install_console_hook();
}
