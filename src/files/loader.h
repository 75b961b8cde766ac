// loader.h - the document loader's internal part; the public part is
// include/files/kro/loader.h.
//
// The loading of externals (external_load) belongs to the external loader
// (kro/external.h).
#pragma once

#include "kro/external.h"
#include "kro/loader.h"


// A document's own work: what it asks for as it opens (inside the load
// bracket or its load-bang pass) or as it closes (its closebang pass when its
// window closes, its freebang pass when it is freed, at quit too) is asked by
// the document, not by the user; and so is whatever that work sets going
// through clocks and queue elements, however late it runs
// (kernel/workorigin.h). What it may do is the gate's (files/workgate.h).

// "loading" or "closing" while a document's own work (or work it set going
// then) runs on the calling thread, else null (what runs is the user's own
// action, or work from outside).
const char *loader_automatic_work(void);

// lowload_preload (files/loader_internal.h) for the document named name, the
// file name its refusals name (null when unknown). Main thread.
int8_t loader_preload(int16_t path, const char *name);

// For the life of the scope, the work of a load of a document in folder
// path: a patcher a load just made is shown as the work of that load, so
// that showing its window and the activation that follows are the
// document's own work, as its load bangs are. Main thread.
class LoaderWork {
public:
    explicit LoaderWork(int16_t path, const char *name = nullptr);  // name: the document's, or null
    ~LoaderWork();
    LoaderWork(const LoaderWork &) = delete;
    LoaderWork &operator=(const LoaderWork &) = delete;
};

// Brings the patcher x, which a load of a document in folder path just made,
// to the front ("front") as the work of that load (LoaderWork).
void loader_front(void *x, int16_t path, const char *name = nullptr);

// Brackets a closing pass of the document whose folder is `path` (a path
// id) and whose file name is `name` (null when unknown): the outermost
// bracket names the folder the pass may write in and the document its
// refusals name. Every begin is matched by one end (LoaderClosingScope).
// Main thread.
void loader_closingbegin(int16_t path, const char *name = nullptr);
void loader_closingend(void);

class LoaderClosingScope {
public:
    explicit LoaderClosingScope(int16_t path, const char *name = nullptr) { loader_closingbegin(path, name); }
    ~LoaderClosingScope() { loader_closingend(); }
    LoaderClosingScope(const LoaderClosingScope &) = delete;
    LoaderClosingScope &operator=(const LoaderClosingScope &) = delete;
};

// Patchers built one inside another: an abstraction, a bpatcher or any
// document loaded while another is built, and a subpatcher made from its
// box's description, each count one level while it is built. Past
// LOADER_MAXNESTING levels the next is refused: loader_nest_enter posts
// "<document>: patchers nested more than <n> deep, not made" (document: the
// file refused, or the one whose subpatcher is refused) and answers false;
// otherwise it counts the level, which loader_nest_leave gives back. Main
// thread.
enum { LOADER_MAXNESTING = 200 };
bool loader_nest_enter(const char *document);
void loader_nest_leave(void);
// The file name of the innermost document being loaded, or "".
const char *loader_loadingname(void);

// A level of loader_nest_enter for the length of a scope; entered() is false
// when it was refused.
class LoaderNestScope {
public:
    explicit LoaderNestScope(const char *document) : entered_(loader_nest_enter(document)) {}
    ~LoaderNestScope()
    {
        if (entered_)
            loader_nest_leave();
    }
    LoaderNestScope(const LoaderNestScope &) = delete;
    LoaderNestScope &operator=(const LoaderNestScope &) = delete;
    bool entered() const { return entered_; }

private:
    bool entered_;  // the level was counted
};

// Test access: the number of file names on the recursion list, and whether
// the JSON cache of an outermost JSON load exists.
size_t loader_recursedepth(void);
bool loader_jsoncache_active(void);

// Whether patcher is the patcher dictionary of the JSON document now being
// loaded, when that document is freed as soon as the load ends and no other
// load reads it: its box and cord records may then be freed as soon as each
// box or cord is made. Main thread.
bool loader_recordsdisposable(const struct _dictionary *patcher);
// Whether the last dropload showed the user something: a collective or an
// external loaded, a document made, taken by an "opened" object, or handed to
// the text editor or the documentation window. A document that could not be
// read gives false (its errors are on the console). Main thread.
bool loader_droploadopened(void);
