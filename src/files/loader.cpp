// loader.cpp - the document loader: turns a file, or a name to look up, into
// a running object (a patcher in one of three formats, or an instance of a
// class found by name).
//
// Every load goes through lowload_type, which keeps three pieces of state
// around it: the recursion list (the chain of file names being built; a file
// already on it is refused), the load bracket (the outermost load empties
// the load-bang queue at its start and runs it at its end, so the patchers
// of a whole document tree get "loadbang" once, after everything is built)
// and, for JSON documents, a cache of parsed documents that lives exactly as
// long as the outermost jpatcher_load, so an abstraction used many times is
// read and parsed once. Legacy documents held in memory (memload,
// memload_type) keep a bracket of their own, and the Open command (menuload)
// asks the open dialog for the file.
//
// Invariant: every lowload_type that passes its recursion check removes its
// name again and closes the bracket it opened, on every road out (RAII, so
// a stack-overflow recovery that unwinds through a load keeps them too). The
// load bangs are sent only on the normal way out, after the bracket has
// closed and outside every destructor: the patcher code they run may itself
// end in such a recovery, which must be free to unwind past the loader.
//
// Everything here runs on the main thread and takes no lock, except argpad,
// which the kernel's evaluation may call from any thread.
#include "files/loader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "files/filedialog.h"
#include "files/loadrecords.h"
#include "files/openedhooks.h"
#include "files/path_internal.h"
#include "files/pathlist_internal.h"
#include "kernel/kroglobals.h"
#include "files/workgate.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/binbuf.h"
#include "kro/binfile.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/eval.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/json.h"
#include "kro/kutils.h"
#include "kro/loadbang.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "obex/classregistry.h"
#include "kro/textprefs.h"
#include "files/textwindowhooks.h"
#include "kernel/settingsupcalls.h"
#include "kro/xpcoll.h"
#include "platform/sysprims.h"
#include "files/typecodes.h"
#include "kernel/binbuf_internal.h"
#include "kernel/fileformat_internal.h"
#include "files/loader_internal.h"
#include "obex/class_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/binfile_internal.h"
#include "obex/json_internal.h"
#include "files/external_internal.h"
#include "kernel/eval_internal.h"
#include "kernel/loadbang_internal.h"

using kro_native::fn_cast;

kro_int g_jpatcher_loaddepth = 0;

namespace {

bool s_dropload_opened = false;  // see loader_droploadopened
bool s_handedon = false;         // a document went to the text editor or the documentation window

std::vector<t_symbol *> s_loader_recurselist;  // file names being loaded, outermost first; main thread
int8_t s_loader_suspended = 0;                 // load bangs held back (loadbang_suspend); main thread
t_hashtab *s_loader_jsoncache = nullptr;       // key -> parsed document, owned; only during a JSON load
t_dictionary *s_loader_disposable = nullptr;   // patcher dictionary now loading whose records go once read
                                               // (loader_recordsdisposable), or null; not owned; main thread
int16_t s_loader_usepath = 0;                  // preset path id of the next newload, 0 none
t_fourcc s_loader_usetype = 0;                 // preset type of the next newload, 0 none
kro_int s_loader_disablesetoldreadatom = 0;    // legacy text loads leave the lexer's syntax alone
int s_loader_nesting = 0;                      // levels counted by loader_nest_enter; main thread
std::vector<const t_workorigin *> s_loader_origins;  // the origin each outermost file load
                                               // (its bracket and load-bang pass) and each outermost
                                               // closing pass replaced; innermost last; main thread
std::vector<t_pathlink *> s_loader_defaults;   // copies of the default list each entry of s_loader_origins replaced (owned)
                                               // (put back with it); main thread
kro_int s_loader_closing = 0;                  // closebang and freebang passes under way
                                               // (loader_closingbegin); main thread

constexpr kro_int k_loadargs = 10;          // load arguments of every patcher load
constexpr size_t k_pathsize = 2048;         // bytes of a full path name
constexpr size_t k_fileloadnamesize = 512;  // bytes of fileload_extended's name copy
constexpr kro_int k_jsoncacheslots = 59;    // slots of the JSON cache

constexpr t_fourcc k_any = KRO_FOURCC('?', '?', '?', '?');
constexpr t_fourcc k_coll = KRO_FOURCC('q', 'z', '@', 'c');
constexpr t_fourcc k_rescoll = KRO_FOURCC('k', 'r', 'o', 'c');
constexpr t_fourcc k_openkey = KRO_FOURCC('m', 'o', 'p', 'n');  // the Open command's dialog key
constexpr kro_int k_binheader = 4;                               // bytes of a legacy binary stream's header

// Type-list flags of typelist_make.
constexpr kro_int k_types_patchers = 1;
constexpr kro_int k_types_externals = 2;
constexpr kro_int k_types_collectives = 4;

bool is_patcher_type(t_fourcc t) { return t == k_json || t == k_text || t == k_krob; }
bool is_external_type(t_fourcc t) { return t == k_ilax || t == k_ilaf || t == k_any; }
bool is_collective_type(t_fourcc t) { return t == k_coll || t == k_rescoll; }

const char *or_empty(const char *text) { return text ? text : ""; }

// The patcher type of a file: a legacy patcher's type told from its contents,
// else the type registered for its suffix when that is 'JSON' (the contents
// test knows only the legacy types). 0 and *type, or -1.
int16_t find_patcher_type(const char *name, int16_t path, t_fourcc *type)
{
    if (path_getkrofiletype(name, path, type) == 0)
        return 0;
    t_fourcc bysuffix = 0;
    if (getfiletype(name, path, &bysuffix) != 0 || bysuffix != k_json)
        return -1;
    *type = bysuffix;
    return 0;
}

t_symbol *sym_hash_p() { return _common_symbols->s_hash_P; }

// A message without arguments to x when its class has the method.
void send_if_understood(void *x, t_symbol *s)
{
    if (x && zgetfn(static_cast<t_object *>(x), s))
        object_method(x, s);
}

//==============================================================================
// Recursion check.

// The folder of the document of the patcher under construction, ending in
// "/", into out (k_pathsize bytes); the empty text when no patcher is being
// built or it has no document.
void folder_of_patcher_under_construction(char *out)
{
    *out = 0;
    t_object *p = sym_hash_p()->s_thing;
    if (!p || !ispatcher(p))
        return;
    t_symbol *filepath = object_attr_getsym(p, gensym("filepath"));
    const char *slash = filepath && filepath->s_name ? std::strrchr(filepath->s_name, '/') : nullptr;
    if (slash)
        std::snprintf(out, k_pathsize, "%.*s", int(slash - filepath->s_name + 1), filepath->s_name);
}

void post_selfload(const char *name)
{
    char folder[k_pathsize];
    folder_of_patcher_under_construction(folder);
    error("patcher attempting to load itself: %s%s", folder, name);
    error("perhaps you have mistakenly named a patcher file the same name as an object it contains. this is "
          "not permitted.");
}

//==============================================================================
// The load bracket for the length of a scope.

// The load-bang pass runs patcher code, which may end in a stack-overflow
// recovery unwinding to the event's recovery point: it runs from close(), on
// the normal way out, never from the destructor, which only restores the
// state when the load was abandoned.
class BracketScope {
public:
    explicit BracketScope(int16_t path, const char *name = nullptr) : nested_(loader_preload(path, name)) {}
    ~BracketScope()
    {
        if (open_)
            lowload_abandon(nested_);
    }
    BracketScope(const BracketScope &) = delete;
    BracketScope &operator=(const BracketScope &) = delete;

    // Closes the bracket; the outermost one then sends the queued load bangs.
    void close()
    {
        open_ = false;
        lowload_postload(nested_);
    }

private:
    int8_t nested_;     // lowload_preload's answer
    bool open_ = true;  // close() not called yet
};

//==============================================================================
// The scope of one lowload_type: the recursion entry, the bracket, the
// lock-out flag and the message buffer, all given back on every way out.

class LoadScope {
public:
    LoadScope(int16_t path, const char *name) : bracket_(path, name) {}
    ~LoadScope() { release(); }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

    // The normal way out: everything given back, then the bracket closed
    // (which may send the load bangs).
    void close()
    {
        release();
        bracket_.close();
    }

    // The message buffer of the legacy roads (made on first use; null when out of memory).
    t_binbuf *buffer()
    {
        if (!buffer_)
            buffer_ = binbuf_new();
        return buffer_;
    }
    void raise_lockout()
    {
        if (!lockout_raised_)
            old_lockout_ = lockout_set(1), lockout_raised_ = true;
    }

private:
    // Gives back the buffer, the lock-out flag and the recursion entry, once.
    void release()
    {
        if (released_)
            return;
        released_ = true;
        if (buffer_)
            freeobject(reinterpret_cast<t_object *>(buffer_));
        buffer_ = nullptr;
        if (lockout_raised_)
            lockout_set(old_lockout_);
        loader_collapserecurse();
    }

    BracketScope bracket_;        // closed after everything below is given back
    t_binbuf *buffer_ = nullptr;  // owned
    bool lockout_raised_ = false; // lockout_set(1) was called
    kro_int old_lockout_ = 0;     // the flag found before
    bool released_ = false;       // release() has run
};

//==============================================================================
// The roads of lowload_type.

enum class road { none, json, text, binary };

// The road for type t of file name; *shown is set for an ".xml" page that was
// handed to the documentation window.
road choose_road(const char *name, int16_t path, t_fourcc t, bool *shown)
{
    if (t == k_json)
        return road::json;
    if (t == k_krob)
        return road::binary;
    if (t != k_text)
        return road::none;
    char suffix[k_fileloadnamesize] = "";
    fileformat_suffix(name, suffix);
    if (*suffix && fileformat_suffixtotype(gensym(suffix)) == k_json)
        return road::json;
    if (std::strcmp(suffix, ".xml") == 0) {
        t_object *kro = _common_symbols->s_kro->s_thing;
        char full[k_pathsize] = "";
        if (kro && path_topathname(path, name, full) == 0) {
            t_atom a;
            atom_setsym(&a, gensym(full));
            object_method_typed(kro, _common_symbols->s_showdoc, 1, &a, nullptr);
            s_handedon = true;
        }
        *shown = true;
    }
    return road::text;
}

// The legacy text road (also the older binary format): *kind gets the format
// kind for "filename".
void *load_text(LoadScope &scope, const char *name, int16_t path, bool binary, bool shown, kro_int ac,
                t_atom *av, kro_int openeditor, kro_int *kind)
{
    t_binbuf *b = scope.buffer();
    if (!b)
        return nullptr;
    kro_int oldsyntax = s_loader_disablesetoldreadatom ? 0 : cmdlex_setoldreadatom(1);
    kro_int failed = binbuf_read(b, name, path, binary ? 1 : 0);
    if (!s_loader_disablesetoldreadatom)
        cmdlex_setoldreadatom(oldsyntax);
    if (failed)
        return nullptr;
    scope.raise_lockout();
    if (!binbuf_chkload(b)) {
        const bool as_text = openeditor && (binary || !shown);
        // A document written by hand that is not read as a patcher opens as
        // text; the line tells its writer why it did not run.
        if (as_text)
            post("%s: not read as a patcher (its first word is not kro, #N, new or table): opened as text", name);
        if (openeditor && binary)
            kro_upcall(kro_textwindowhooks.jed_binbuf, b);
        else if (as_text)
            kro_upcall(kro_textwindowhooks.jed_openfile, name, path);
        s_handedon = s_handedon || as_text;
        return nullptr;
    }
    g_kro_memislow = 0;
    newobject_reset();
    *kind = binary ? 1 : 0;
    eval_loadstart();
    return eval_loaded(binbuf_loadeval(b, ac, av, nullptr));
}

// The legacy binary road: the newer format is built directly, the older one
// goes the text road.
void *load_binary(LoadScope &scope, const char *name, int16_t path, kro_int ac, t_atom *av, kro_int openeditor,
                  kro_int *kind)
{
    if (!scope.buffer())
        return nullptr;
    kro_int isnew = 0;
    if (bf_newformat(name, path, &isnew) != 0)
        return nullptr;
    if (!isnew)
        return load_text(scope, name, path, true, false, ac, av, openeditor, kind);
    scope.raise_lockout();
    newobject_reset();
    *kind = 2;
    eval_loadstart();
    return eval_loaded(bf_fastload(name, path, 1, ac, av));
}

// Tells a loaded object the file it came from ("filename" with the name's
// text, the path id and the format kind), when its class has the method.
void tell_filename(void *x, const char *name, int16_t path, kro_int kind)
{
    if (zgetfn(static_cast<t_object *>(x), _common_symbols->s_filename))
        object_method(x, _common_symbols->s_filename, name, kro_word(path), kro_word(kind));
}

// A finished load: lost when memory ran low, else told its file name. A
// load that made nothing because memory ran out says so too.
void *finish_load(void *result, const char *name, int16_t path, kro_int kind)
{
    int16_t low = g_kro_memislow.load();
    if (!result) {
        if (low == 1)
            error("%s: can't load, out of memory", name);
        return nullptr;
    }
    if (low) {
        if (low == 1)
            error("%s: can't load, out of memory", name);
        object_free(result);
        return nullptr;
    }
    tell_filename(result, name, path, kind);
    return result;
}

//==============================================================================
// Legacy documents held in memory.

// The load bracket of the in-memory loaders for the length of a scope: an
// outermost one empties the load-bang queue at its start and runs it at its
// end whether or not load bangs are suspended. As with BracketScope, the
// load bangs go from close(), never from the destructor.
class MemoryBracketScope {
public:
    MemoryBracketScope() : began_(!g_loader_inlowload)
    {
        if (!began_)
            return;
        loadbang_clearqueue();
        g_loader_inlowload = 1;
        was_origin_ = workorigin_setloading(workorigin_outside());  // a document's work, in no folder
    }
    ~MemoryBracketScope()
    {
        if (!began_)
            return;
        g_loader_inlowload = 0;  // abandoned: the half-made load gets no load bangs
        loadbang_clearqueue();
        workorigin_setloading(was_origin_);
    }
    MemoryBracketScope(const MemoryBracketScope &) = delete;
    MemoryBracketScope &operator=(const MemoryBracketScope &) = delete;

    void close()
    {
        if (!began_)
            return;
        began_ = false;
        g_loader_inlowload = 0;
        loadbang_dequeue();
        workorigin_setloading(was_origin_);
    }

private:
    bool began_;  // this scope marked the load under way and has not closed it
    const t_workorigin *was_origin_ = nullptr;  // the origin this load replaced
};

// The bytes of h to read: size, or the whole handle when size is 0 or less
// or reaches past its end.
kro_int handle_extent(t_handle h, kro_int size)
{
    kro_int available = sysmem_handlesize(h);
    return size <= 0 || size > available ? available : size;
}

// Whether the first size bytes of h hold a binary stream of the form that
// can be read; posts the reason with name when not.
bool binary_stream_readable(t_handle h, kro_int size, const char *name)
{
    if (size < k_binheader) {
        error("%s: error reading file", name);
        return false;
    }
    if ((*h)[k_binheader - 1] == 1) {  // the older binary form
        error("%s: can't read old format files", name);
        return false;
    }
    return true;
}

// memload's body, its console lines naming name.
void *load_binary_memory(t_handle h, kro_int size, const char *name, kro_int ac, t_atom *av)
{
    if (!h || !*h)
        return nullptr;
    kro_int extent = handle_extent(h, size);
    if (!binary_stream_readable(h, extent, name))
        return nullptr;
    MemoryBracketScope bracket;
    eval_loadstart();
    void *x = eval_loaded(bf_singlefast(h, extent, ac, av));
    bracket.close();
    return x;
}

// Legacy message text held in h, built as one load (binbuf_binload keeps the
// bracket and frees the buffer).
void *load_text_memory(t_handle h, kro_int size, const char *name, kro_int ac, t_atom *av)
{
    if (!h || !*h)
        return nullptr;
    t_binbuf *b = binbuf_new();
    if (!b || binbuf_text(b, h, handle_extent(h, size)) != 0) {
        error("%s: can't load, out of memory", name);
        if (b)
            freeobject(reinterpret_cast<t_object *>(b));
        return nullptr;
    }
    eval_loadstart();
    return eval_loaded(binbuf_binload(b, name, ac, av));
}

//==============================================================================
// JSON documents.

t_symbol *jsoncache_key(const char *name, int16_t path)
{
    char key[k_pathsize];
    std::snprintf(key, sizeof key, "%s+%d", name, int(path));
    return gensym(key);
}

// Raises the JSON load depth and, for the outermost load, owns the cache.
class JsonLoadScope {
public:
    JsonLoadScope()
    {
        g_jpatcher_loaddepth++;
        if (!s_loader_jsoncache)
            s_loader_jsoncache = hashtab_new(k_jsoncacheslots), owner_ = true;
    }
    ~JsonLoadScope()
    {
        if (owner_ && s_loader_jsoncache) {
            object_free(s_loader_jsoncache);
            s_loader_jsoncache = nullptr;
        }
        g_jpatcher_loaddepth--;
    }
    JsonLoadScope(const JsonLoadScope &) = delete;
    JsonLoadScope &operator=(const JsonLoadScope &) = delete;
    bool owner() const { return owner_; }

private:
    bool owner_ = false;  // this load made the cache and frees it
};

// The whole file as UTF-8 text with "\n" breaks, ending in one zero byte
// (caller frees with sysmem_freehandle); null after the console error.
t_handle read_json_text(const char *name, int16_t path)
{
    t_filehandle f = nullptr;
    int16_t err = path_opensysfile(name, path, &f, 1);
    if (err || !f) {
        error("can't load patcher: error %d opening %s", int(err ? err : -1), name);
        return nullptr;
    }
    t_handle h = sysmem_newhandle(0);
    int16_t readerr = h ? sysfile_readtextfile(f, h, 0, SYSFILE_TEXT_BREAK_NATIVE | SYSFILE_TEXT_ZERO_END) : -1;
    sysfile_close(f);
    if (readerr) {
        if (h)
            sysmem_freehandle(h);
        readerror(name);
        return nullptr;
    }
    return h;
}

bool is_dictionary(t_object *x) { return x && object_classname(x) == _common_symbols->s_dictionary; }

// Rewrites the load entries of the patcher sub-dictionary sub.
void write_load_entries(t_dictionary *sub, const char *name, int16_t path, kro_int ac, t_atom *av)
{
    dictionary_deleteentry(sub, _common_symbols->s_arguments);
    if (ac > 0 && av)
        dictionary_appendatoms(sub, _common_symbols->s_arguments, ac, av);
    dictionary_deleteentry(sub, _common_symbols->s_filename);
    dictionary_deleteentry(sub, _common_symbols->s_vol);
    if (name && path != 0) {
        dictionary_appendsym(sub, _common_symbols->s_filename, gensym(name));
        dictionary_appendlong(sub, _common_symbols->s_vol, path);
    }
}

//==============================================================================
// newload_internal.

// Puts back the binding of "#P" found when newload_internal began.
class PatcherBindingScope {
public:
    PatcherBindingScope() : saved_(sym_hash_p()->s_thing) {}
    ~PatcherBindingScope() { sym_hash_p()->s_thing = saved_; }
    PatcherBindingScope(const PatcherBindingScope &) = delete;
    PatcherBindingScope &operator=(const PatcherBindingScope &) = delete;

private:
    t_object *saved_;  // not owned
};

// Steps 2 and 3: a loaded box class of the name, loading its external once
// when none is loaded. *decided is set when the search has an answer (the
// object, or null for "found, but nothing came").
// A patcher file that the class search found is handed on in *find, so that
// the file step opens it without searching again (the search is the same: the
// same name from the name table and the same types in the same order).
void *newload_fromclass(t_symbol *s, kro_int ac, t_atom *av, bool *decided, t_class_loadfind *find)
{
    kro_int found = 0;
    void *x = auxtable_search(&found, s, ac, av);
    if (found) {
        *decided = true;
        return x;
    }
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, k_types_patchers | k_types_externals, &count);
    if (class_load_find(s, types, count, find) != 0)
        return nullptr;
    x = auxtable_search(&found, s, ac, av);
    *decided = found != 0;
    return x;
}

// Step 4: a name the name table maps to a built-in creator. *decided is set
// when the registry handled it.
void *newload_fromnametab(t_symbol *s, kro_int ac, t_atom *av, char *filename, bool *registered, bool *decided)
{
    *registered = nametab_filename(filename, s) != 0;
    t_object *registry = _common_symbols->s_hash_N->s_thing;
    if (!*registered || !registry)
        return nullptr;
    t_symbol *creator = gensym(filename);
    if (!zgetfn(registry, creator))
        return nullptr;
    *decided = true;
    return typedmess(registry, creator, ac, av);
}

// Steps 5 to 8: a file of the name in the search path (external or patcher).
void *newload_fromfile(t_symbol *s, kro_int ac, t_atom *av, char *filename, bool registered, kro_int setclass,
                       const t_class_loadfind &find)
{
    t_fourcc type = s_loader_usetype;
    int16_t path = 0;
    if (!s_loader_usepath && find.found) {
        std::snprintf(filename, k_pathsize, "%s", find.filename);
        path = find.path;
        type = find.type;
    } else if (!s_loader_usepath) {
        t_fourcc types[TYPELIST_SIZE];
        int16_t count = 0;
        typelist_make(types, k_types_patchers | k_types_externals, &count);
        if (locatefile_extended(filename, &path, &type, types, count) != 0)
            return nullptr;
    }
    if (!registered && is_external_type(type)) {
        if (void *x = auxtable_checkname(filename, ac, av))
            return x;
    }
    if (s_loader_usepath) {
        path = s_loader_usepath, type = s_loader_usetype;
        s_loader_usepath = 0, s_loader_usetype = 0;
    }
    if (is_external_type(type))
        return extload(filename, path, s, ac, av);
    if (type == k_text) {
        t_symbol *kind = nullptr;
        kro_upcall(kro_settingsupcalls.filekind_getname, filename, path, &kind);
        if (kind == gensym("reffile"))
            return nullptr;
    }
    void *x = intload_type(filename, path, type, s, ac, av, 0);
    if (x && setclass && ispatcher(static_cast<t_object *>(x)))
        object_method(x, gensym("setclass"));
    return x;
}

//==============================================================================
// Windows showing a document.

struct _tlw_iter {
    t_symbol *t_path;        // full path name sought
    t_object *t_patcher;     // the patcher found, null until found; not owned
};

kro_int loader_findtlw_cb(t_object *owner, _tlw_iter *it, t_object *window)
{
    if (!owner || object_attr_getsym(owner, gensym("filepath")) != it->t_path)
        return 0;
    it->t_patcher = object_attr_getobj(owner, _common_symbols->s_patcher);
    return 1;
}

}  // namespace

//==============================================================================
// Load arguments.

void crosshatch(t_atom *out)
{
    if (!out)
        return;
    char text[3] = "#0";
    for (kro_int i = 0; i < k_loadargs; i++) {
        text[1] = char('0' + i);
        atom_setsym(out + i, gensym(text));
    }
}

//==============================================================================
// Recursion list, bracket, suspension.

void loader_startrecursecheck(void) { s_loader_recurselist.clear(); }

kro_int loader_checkrecurse(const char *name)
{
    t_symbol *s = gensym(or_empty(name));
    for (t_symbol *loading : s_loader_recurselist)
        if (loading == s)
            return 1;
    try {
        s_loader_recurselist.push_back(s);
    } catch (...) {
        return 1;  // no memory for the guard: refuse rather than risk endless recursion
    }
    return 0;
}

void loader_collapserecurse(void)
{
    if (!s_loader_recurselist.empty())
        s_loader_recurselist.pop_back();
}

size_t loader_recursedepth(void) { return s_loader_recurselist.size(); }

const char *loader_loadingname(void)
{
    return s_loader_recurselist.empty() ? "" : s_loader_recurselist.back()->s_name;
}

// Every level of building costs the main thread's stack a share: a limit
// that no document made by hand comes near keeps a hostile chain from
// exhausting it.
bool loader_nest_enter(const char *document)
{
    if (s_loader_nesting >= LOADER_MAXNESTING) {
        error("%s: patchers nested more than %d deep, not made", or_empty(document), int(LOADER_MAXNESTING));
        return false;
    }
    s_loader_nesting++;
    return true;
}

void loader_nest_leave(void)
{
    if (s_loader_nesting > 0)
        s_loader_nesting--;
}
bool loader_jsoncache_active(void) { return s_loader_jsoncache != nullptr; }

kro_int loader_setdisablesetoldreadatom(kro_int value)
{
    kro_int old = s_loader_disablesetoldreadatom;
    s_loader_disablesetoldreadatom = value;
    return old;
}

// The resolved folder of path, or "" when it has none.
static std::string resolved_folder(int16_t path)
{
    std::string folder, out;
    return path != 0 && path_folder_native(path, folder) && sysprim_realpath(folder.c_str(), out) ? out
                                                                                                 : std::string();
}

// A load or close begins: its origin is current until it ends, and the
// document's folder is the default path meanwhile, so that a name its work
// gives without a folder is one in its own folder, even when another
// document's work opened it.
// name is the document's file name, for the gate's refusal line (null when
// unknown).
static void origin_begin(const char *work, int16_t path, const char *name)
{
    s_loader_origins.push_back(workorigin_setloading(workgate_origin(work, resolved_folder(path), name ? name : "")));
    t_pathlink *saved = nullptr;  // the whole list: an external may have set subfolders or several folders
    path_copylist(g_path_pathlist_default, &saved);
    s_loader_defaults.push_back(saved);
    if (path < 0 && path != path_getdefault())
        path_setdefault(path, 0);
}

static void origin_end(void)
{
    if (s_loader_origins.empty())
        return;
    workorigin_setloading(s_loader_origins.back());
    s_loader_origins.pop_back();
    t_pathlink *was = s_loader_defaults.back();
    s_loader_defaults.pop_back();
    path_setdefaultlist(was);
    path_freelist(was);
}

int8_t loader_preload(int16_t path, const char *name)
{
    if (g_loader_inlowload)
        return 1;
    origin_begin("loading", path, name);
    if (!s_loader_suspended)
        loadbang_clearqueue();
    g_loader_inlowload = 1;
    return 0;
}

// Ends the origin of the outermost load on every way out of its load-bang
// pass.
class OriginEnd {
public:
    OriginEnd() = default;
    ~OriginEnd() { origin_end(); }
    OriginEnd(const OriginEnd &) = delete;
    OriginEnd &operator=(const OriginEnd &) = delete;
};

// Ends the outermost bracket, then does what comes of its load bangs (sends
// or drops them) unless they are held back.
static void end_bracket(int8_t nested, void (*bangs)(void))
{
    if (nested)
        return;
    OriginEnd end;
    g_loader_inlowload = 0;
    if (!s_loader_suspended)
        bangs();
}

const char *loader_automatic_work(void)
{
    const t_workorigin *origin = workorigin_current();
    return origin ? origin->work : nullptr;
}

int8_t lowload_preload(int16_t path) { return loader_preload(path, nullptr); }

LoaderWork::LoaderWork(int16_t path, const char *name) { origin_begin("loading", path, name); }

LoaderWork::~LoaderWork() { origin_end(); }

void loader_front(void *x, int16_t path, const char *name)
{
    LoaderWork work(path, name);
    send_if_understood(x, _common_symbols->s_front);
}

void loader_closingbegin(int16_t path, const char *name)
{
    if (s_loader_closing++ == 0)
        origin_begin("closing", path, name);
}

void loader_closingend(void)
{
    if (s_loader_closing > 0 && --s_loader_closing == 0)
        origin_end();
}

void lowload_postload(int8_t nested) { end_bracket(nested, loadbang_dequeue); }

void lowload_abandon(int8_t nested) { end_bracket(nested, loadbang_clearqueue); }

void loadbang_suspend(void) { s_loader_suspended = 1; }

void loadbang_resume(void)
{
    s_loader_suspended = 0;
    if (!g_loader_inlowload)
        loadbang_dequeue();
}


//==============================================================================
// Patcher loads.

void *lowload_type(const char *name, int16_t path, t_fourcc type, kro_int ac, t_atom *av, kro_int openeditor)
{
    if (!name)
        return nullptr;
    bool shown = false;
    road r = choose_road(name, path, type, &shown);
    if (r == road::none)
        return nullptr;
    if (loader_checkrecurse(name)) {
        post_selfload(name);
        return nullptr;
    }
    LoaderNestScope level(name);
    if (!level.entered()) {
        loader_collapserecurse();
        return nullptr;
    }
    const bool outermost = !g_loader_inlowload;
    LoadScope scope(path, name);
    if (outermost)
        g_kro_memislow = 0;  // memory that ran low between loads leaves no mark on this one
    kro_int kind = 0;
    void *result = nullptr;
    try {
        switch (r) {
        case road::json:  // parsed and built by the patcher class
            result = jpatcher_load(name, path, ac, av);
            break;
        case road::binary:  // newer binary format built directly, older as text
            result = load_binary(scope, name, path, ac, av, openeditor, &kind);
            break;
        default:  // legacy message text
            result = load_text(scope, name, path, false, shown, ac, av, openeditor, &kind);
            break;
        }
    } catch (const std::bad_alloc &) {
        // Memory ran out where no step turned it into the low-memory flag
        // (the patcher class gives back a patcher it could not finish).
        g_kro_memislow.store(1);
        result = nullptr;
    }
    void *x = finish_load(result, name, path, kind);
    scope.close();
    if (outermost)
        g_kro_memislow = 0;  // the load lost is gone: later loads may start
    return x;
}

void *lowload(const char *name, int16_t path, kro_int ac, t_atom *av, kro_int openeditor)
{
    t_fourcc type = 0;
    getfiletype(name, path, &type);
    return lowload_type(name, path, type, ac, av, openeditor);
}

void *intload_type(const char *name, int16_t path, t_fourcc type, t_symbol *classname, kro_int ac, t_atom *av,
                   kro_int openeditor)
{
    if (g_kro_memislow.load())
        return nullptr;
    t_atom args[k_loadargs];
    kro_int n = 0;
    argpad(ac, av, &n, args);
    return lowload_type(name, path, type, n, args, openeditor);
}

void *intload(const char *name, int16_t path, kro_int ignored, kro_int ac, t_atom *av, kro_int openeditor)
{
    if (g_kro_memislow.load())
        return nullptr;
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, k_types_patchers, &count);
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, count, 1) != 0)
        return nullptr;
    return intload_type(name, path, info.fi_type, nullptr, ac, av, openeditor);
}

void *fileload_extended(const char *name, int16_t path, t_fourcc type, kro_int ac, t_atom *av, int16_t *err)
{
    if (err)
        *err = 0;
    if (!name)
        return nullptr;
    char copy[k_fileloadnamesize];
    std::snprintf(copy, sizeof copy, "%s", name);
    path_setdefault(path, 0);
    if (!type)
        find_patcher_type(copy, path, &type);
    loader_startrecursecheck();
    return lowload_type(copy, path, type, ac, av, 1);
}

void *fileload_unique(const char *name, int16_t path, t_fourcc type, kro_int reuse)
{
    if (reuse) {
        if (t_object *p = loader_findtoplevelwindow(name, path))
            return p;
    }
    t_atom args[k_loadargs];
    crosshatch(args);
    return fileload_extended(name, path, type, k_loadargs, args, nullptr);
}

void *fileload_type(const char *name, int16_t path, t_fourcc type) { return fileload_unique(name, path, type, 0); }

void *fileload(const char *name, int16_t path) { return fileload_unique(name, path, 0, 0); }

void *primload_type(const char *name, int16_t path, t_fourcc type)
{
    t_atom args[k_loadargs];
    crosshatch(args);
    path_setdefault(path, 0);
    return lowload_type(name, path, type, k_loadargs, args, 0);
}

void *primload(const char *name, int16_t path)
{
    t_fourcc type = 0;
    if (find_patcher_type(name, path, &type) != 0)
        return nullptr;
    return primload_type(name, path, type);
}

kro_int startupfile(const char *name, int16_t path, t_fourcc type)
{
    void *x = primload_type(name, path, type);
    if (!x)
        return 0;
    loader_front(x, path, name);
    return 1;
}

void *nameload_unique(const char *name, kro_int ac, t_atom *av, kro_int front, kro_int reuse, int16_t *err)
{
    if (err)
        *err = -1;
    if (!name)
        return nullptr;
    char found[k_pathsize];
    std::snprintf(found, sizeof found, "%s", name);
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, k_types_patchers | k_types_collectives, &count);
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, types, count) != 0)
        return nullptr;
    if (reuse) {
        if (t_object *p = loader_findtoplevelwindow(found, path)) {
            if (front)
                send_if_understood(p, _common_symbols->s_front);
            if (err)
                *err = 0;
            return p;
        }
    }
    if (is_collective_type(type)) {
        bool opened = xpcoll_open(found, path, type, 1, ac, av) != nullptr;
        if (err)
            *err = opened ? 0 : -1;
        return nullptr;
    }
    if (!is_patcher_type(type))
        return nullptr;
    loader_startrecursecheck();
    void *x = intload_type(found, path, type, nullptr, ac, av, 0);
    if (x && front)
        loader_front(x, path, found);
    if (err)
        *err = x ? 0 : -1;
    return x;
}

void *nameload(const char *name, kro_int ac, t_atom *av, kro_int front, int16_t *err)
{
    return nameload_unique(name, ac, av, front, 0, err);
}

void *stringload_unique(const char *name, kro_int reuse)
{
    if (!name)
        return nullptr;
    char found[k_pathsize];
    std::snprintf(found, sizeof found, "%s", name);
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, k_types_patchers, &count);
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, types, count) != 0)
        return nullptr;
    void *x = reuse ? loader_findtoplevelwindow(found, path) : nullptr;
    if (x) {
        send_if_understood(x, _common_symbols->s_vis);  // open already: shown as whoever asks
    } else if ((x = fileload_type(found, path, type))) {
        LoaderWork work(path, found);  // shown as the work of its load, as by the Open command
        send_if_understood(x, _common_symbols->s_vis);
    }
    return x;
}

void *stringload(const char *name) { return stringload_unique(name, 0); }

void *lowload_jpatcher_frombuffer(const char *text, kro_int length)
{
    BracketScope bracket(0);
    void *x = jpatcher_load_frombuffer(nullptr, 0, text, length, 0, nullptr);
    bracket.close();
    return x;
}

void *memload(t_handle h, kro_int size, kro_int ac, t_atom *av)
{
    return load_binary_memory(h, size, "memload", ac, av);
}

void *memload_type(t_handle h, kro_int size, const char *name, t_fourcc type, kro_int ac, t_atom *av)
{
    void *x = nullptr;
    if (type == k_text)
        x = load_text_memory(h, size, or_empty(name), ac, av);
    else if (type == k_krob)
        x = load_binary_memory(h, size, or_empty(name), ac, av);
    if (x && name)
        tell_filename(x, name, 0, 1);
    return x;
}

//==============================================================================
// JSON patchers.

namespace {

// Makes the patcher of the document doc; disposable: doc is freed once the
// load ends and no other load reads it, so the patcher may free each box and
// cord record as soon as it is made (loader_recordsdisposable).
void *load_document(const char *name, int16_t path, t_dictionary *doc, kro_int ac, t_atom *av, bool disposable)
{
    if (!doc)
        return nullptr;
    t_object *sub = nullptr;
    if (dictionary_getdictionary(doc, _common_symbols->s_patcher, &sub) != 0 || !sub) {
        error("patcher file %s missing patcher!", or_empty(name));
        return nullptr;
    }
    write_load_entries(reinterpret_cast<t_dictionary *>(sub), name, path, ac, av);
    t_atom a;
    atom_setobj(&a, sub);
    t_dictionary *outer = s_loader_disposable;
    s_loader_disposable = disposable ? reinterpret_cast<t_dictionary *>(sub) : nullptr;
    void *x = object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a);
    s_loader_disposable = outer;
    return x;
}

// The document of a JSON text, or null after the console error (name is
// the file name for it). Caller frees.
t_dictionary *parse_document(const char *name, const char *text, kro_int length)
{
    if (!text || length < 0)
        return nullptr;
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return nullptr;
    t_atom parsed;
    atom_setobj(&parsed, nullptr);
    if (jsonreader_parse_len(reader, text, length, &parsed) != 0) {
        char description[1024] = "";  // the reader needs JSONREADER_ERRORSTRING_SIZE
        jsonreader_errorstring(reader, text, description);
        error("error parsing patcher file %s", or_empty(name));
        error("%s", description);
        object_free(reader);
        return nullptr;
    }
    object_free(reader);
    auto *doc = static_cast<t_object *>(atom_getobj(&parsed));
    if (!is_dictionary(doc)) {  // an array or a bare value at the top level
        error("patcher file %s missing patcher!", or_empty(name));
        if (doc)
            object_free(doc);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(doc);
}

// Makes the patcher of a parsed document (taken over). The document then
// goes into the JSON cache when cache is set (a later load of the same file
// within the outermost load reads it from there), else it is freed, and its
// records with it as they are read.
void *load_parsed(const char *name, int16_t path, t_dictionary *doc, kro_int ac, t_atom *av, bool cache)
{
    if (!doc)
        return nullptr;
    void *x = load_document(name, path, doc, ac, av, !cache);
    if (cache)
        hashtab_store(s_loader_jsoncache, jsoncache_key(name, path), &doc->d_obj);
    else
        object_free(doc);
    return x;
}

} // namespace

void *jpatcher_load(const char *name, int16_t path, kro_int ac, t_atom *av)
{
    if (!name)
        return nullptr;
    JsonLoadScope scope;
    t_object *cached = nullptr;
    if (!scope.owner() && s_loader_jsoncache)
        hashtab_lookup(s_loader_jsoncache, jsoncache_key(name, path), &cached);
    if (cached)
        return jpatcher_load_fromdictionary(name, path, reinterpret_cast<t_dictionary *>(cached), ac, av);
    t_handle h = read_json_text(name, path);
    if (!h)
        return nullptr;
    kro_int size = sysmem_handlesize(h);
    const char *text = *h;
    kro_int length = size > 0 && text[size - 1] == 0 ? size - 1 : size;
    // The outermost load's document is read by no other load: its records
    // stay text, each read as its box or cord is made, the text kept until
    // the boxes are made and the cords' text until the load ends. Any other
    // document is read whole.
    HeldRecords held;
    t_dictionary *doc = nullptr;
    try {
        doc = scope.owner() ? held.read(text, size_t(length)) : nullptr;
    } catch (const std::bad_alloc &) {  // the records' places: nothing is made yet (lowload_type says so)
        g_kro_memislow.store(1);
        sysmem_freehandle(h);
        return nullptr;
    }
    if (doc) {
        held.take(h);  // freed once the box records are done with
        h = nullptr;
    } else {
        doc = parse_document(name, text, length);
        sysmem_freehandle(h);  // the document holds copies of all it needs
        h = nullptr;
    }
    // The outermost load's document would be cached only to be freed with
    // the cache when this scope ends: no load can read it in between.
    void *x = load_parsed(name, path, doc, ac, av, !scope.owner());
    if (h)
        sysmem_freehandle(h);
    return x;
}

void *jpatcher_load_frombuffer(const char *name, int16_t path, const char *text, kro_int length, kro_int ac,
                               t_atom *av)
{
    return load_parsed(name, path, parse_document(name, text, length), ac, av, name && s_loader_jsoncache);
}

void *jpatcher_load_fromdictionary(const char *name, int16_t path, t_dictionary *doc, kro_int ac, t_atom *av)
{
    return load_document(name, path, doc, ac, av, false);
}

bool loader_recordsdisposable(const t_dictionary *patcher)
{
    return patcher && patcher == s_loader_disposable;
}

//==============================================================================
// Opening documents of any kind.

bool loader_droploadopened(void) { return s_dropload_opened; }

kro_int dropload(const char *name, int16_t path)
{
    s_dropload_opened = false;
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, k_types_patchers | k_types_externals | k_types_collectives, &count);
    t_fileinfo info{};
    if (!name || path_extendedfileinfo(name, path, &info, types, count, 1) != 0)
        return 0;
    t_fourcc type = info.fi_type;
    if (is_collective_type(type)) {
        path_setdefault(path, 0);
        t_atom args[k_loadargs];
        crosshatch(args);
        xpcoll_open(name, path, type, 1, k_loadargs, args);
        recent_add(name, path, type, 0);
        s_dropload_opened = true;
        return 1;
    }
    if (is_external_type(type)) {
        t_symbol *objectname = nullptr;
        nametab_objectname(name, &objectname);
        external_load(name, path, objectname);
        s_dropload_opened = true;
        return 1;
    }
    if (!is_patcher_type(type))
        return 0;
    s_handedon = false;
    void *x = fileload_type(name, path, type);
    if (x) {
        loader_front(x, path, name);
        recent_add(name, path, type, 0);
        s_dropload_opened = true;
    } else {
        s_dropload_opened = kro_upcall(kro_openedhooks.opened_load, name, path, type) != 0 || s_handedon;
    }
    return 1;
}

void menuload(void)
{
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, k_types_patchers | k_types_collectives, &count);
    dialog_setkey(k_openkey);
    char name[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    if (open_dialog(name, &path, &type, types, count) != 0)
        return;  // cancelled
    if (is_collective_type(type)) {
        xpcoll_open(name, path, type, 1, 0, nullptr);
    } else if (void *x = fileload_type(name, path, type)) {
        LoaderWork work(path, name);
        send_if_understood(x, _common_symbols->s_vis);
    }
    recent_add(name, path, type, 0);
}

//==============================================================================
// Object names.

void *newload(t_symbol *s, kro_int ac, t_atom *av)
{
    void *x = newload_internal(s, ac, av, 1);
    s_loader_usepath = 0;
    s_loader_usetype = 0;
    return x;
}

void *newload_internal(t_symbol *s, kro_int ac, t_atom *av, kro_int setclass)
{
    if (!s || !s->s_name)
        return nullptr;
    PatcherBindingScope binding;
    bool decided = false;
    t_class_loadfind find;
    void *x = newload_fromclass(s, ac, av, &decided, &find);
    if (decided)
        return x;
    char filename[k_pathsize];
    bool registered = false;
    x = newload_fromnametab(s, ac, av, filename, &registered, &decided);
    if (decided)
        return x;
    x = newload_fromfile(s, ac, av, filename, registered, setclass, find);
    if (!x)
        object_error(_common_symbols->s_hash_B->s_thing, "%s: No such object", s->s_name);
    return x;
}

void *extload(const char *name, int16_t path, t_symbol *objectname, kro_int ac, t_atom *av)
{
    if (g_kro_memislow.load() || !name)
        return nullptr;
    if (external_load(name, path, objectname) != 0)
        return nullptr;
    if (objectname && class_getifloaded_casefree(_common_symbols->s_box, objectname))
        return object_new_typed(_common_symbols->s_box, objectname, ac, av);
    char base[k_fileloadnamesize];
    std::snprintf(base, sizeof base, "%s", name);
    const t_fourcc externals[] = {k_ilax, k_ilaf};
    fileformat_stripsuffix(base, externals, 2);
    t_class *c = class_getifloaded_casefree(_common_symbols->s_box, gensym(base));
    return c ? object_new_typed(_common_symbols->s_box, c->c_sym, ac, av) : nullptr;
}

void loader_setpath(t_fourcc type, int16_t path)
{
    s_loader_usetype = type;
    s_loader_usepath = path;
}

t_object *loader_findtoplevelwindow(const char *name, int16_t path)
{
    char full[k_pathsize] = "";
    if (!name || path_topathname(path, name, full) != 0)
        return nullptr;
    t_class *windows = class_getifloaded(_common_symbols->s_nobox, _common_symbols->s_jwind);
    method iterate = windows ? class_method(windows, gensym("iterate")) : nullptr;
    if (!iterate)
        return nullptr;
    _tlw_iter it{gensym(full), nullptr};
    fn_cast<void *(*)(void *, method, void *)>(iterate)(nullptr, kro_native::as_method(loader_findtlw_cb), &it);
    return it.t_patcher;
}
