// krocommands.cpp - the "kro" object's application commands, documentation
// and web launches, term dictionary and developer messages.
//
// Commands of the application shell forward to the window layer, the menus
// and the reference pages; a set of commands is accepted and does nothing
// (the table's end says which). Browser and reference launches go through defer_medium and
// start "xdg-open" on an argument vector (never a shell; platform/shelllaunch.h),
// for http, https and file URLs only; the launcher can be replaced by tests.
// Main thread, except where a launch is queued from the timer thread.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/aboutwindow.h"
#include "patcher/prototypemenu.h"
#include "app/krocommands.h"
#include "files/autoopened.h"
#include "files/loader.h"
#include "files/workgate.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "kernel/memheap.h"
#include "midi/sysmidi.h"
#include "kro/atom.h"
#include "kro/jclue.h"
#include "kro/atomformat.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/loadbang.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systimer.h"
#include "kro/textprefs.h"
#include "kro/attr.h"
#include "kro/hashtab.h"
#include "kro/pathlist.h"
#include "kro/fileformat.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "shell/windowlist.h"
#include "kro/jgraphics.h"
#include "kro/jwind.h"
#include "kro/preferences.h"
#include "kro/wiretap.h"
#include "reference/jdialog.h"
#include "reference/jed.h"
#include "shell/extras.h"
#include "platform/debugger.h"
#include "platform/shelllaunch.h"
#include "files/path_internal.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/msgdebug_internal.h"
#include "shell/jwind_internal.h"
#include "files/loader_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/classic_internal.h"
#include "settings/preferences_internal.h"
#include "kernel/console_internal.h"
#include "kernel/textprefs_internal.h"
#include "kernel/symbol_internal.h"
#include <map>

using kro_native::as_method;
using kro_native::fn_cast;

// The term dictionary: term symbol -> explanation; made by the first
// "definejargon", freed by "killjargon". Main thread.
static t_dictionary *g_jargon_dictionary = nullptr;

// Flag stored by "newobjectlist", and the snap-to-grid flag. Main thread.
static int8_t s_kro_newobjectlist = 0;
// Holds the last value kro_snaptogrid accepted. It starts at 0, so a first "snaptogrid 0" counts
// as no change.
static int8_t s_kro_snaptogrid = 0;

//==============================================================================
// Launching URLs and documents.

static std::atomic<t_kro_launcher> s_launcher{sysprim_launch};  // replaced by tests

// Passing null puts the default sysprim_launch back, so the launcher is not set to null here and
// launch can call what it loads without a test.
void kro_set_launcher(t_kro_launcher fn) { s_launcher = fn ? fn : sysprim_launch; }

bool kro_url_allowed(const char *url)
{
    static const char *const schemes[] = {"http://", "https://", "file:"};
    if (!url)
        return false;
    // The comparison length is that of the scheme, so a url shorter than the scheme fails at its
    // terminating null.
    for (const char *scheme : schemes)
        if (strncasecmp(url, scheme, std::strlen(scheme)) == 0)
            return true;
    return false;
}

// Opens target (a URL or an absolute file name) with xdg-open, as who asked
// for what; a document's own work starts no program (the gate posts why).
static void launch(const char *who, const char *what, const char *target)
{
    // The gate is asked here, at the last step before the launcher, so both dolaunch_browser and
    // dohtml_ref pass through it. A refusal returns before any argument vector is built.
    if (workgate_refuses(who, what, "opened"))
        return;
    // The target travels as one argument of its own, so spaces or shell characters in it are not
    // split or interpreted. The closing null ends the vector, as exec-style argument lists
    // require.
    const char *argv[] = {"xdg-open", target, nullptr};
    // Any nonzero result is taken as an error number and posted; zero means no message. The
    // launcher is loaded atomically because the pointer can be swapped through kro_set_launcher.
    if (int err = s_launcher.load()(argv))
        error("Kro could not launch URL. err = %d", err);
}

// Runs as the deferred half of kro_launchbrowser. That method queues its arguments unchecked, so a
// missing or non-symbol address is dropped here without a message, whereas a scheme that is not
// allowed is posted as an error.
static void *dolaunch_browser(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != A_SYM)
        return nullptr;
    const char *url = av[0].a_w.w_sym->s_name;
    // The scheme must be tested before launch, which does not look at the form of its target.
    if (!kro_url_allowed(url)) {
        error("launchbrowser: %s: only http, https and file URLs are opened", url);
        return nullptr;
    }
    launch("launchbrowser", url, url);
    return nullptr;
}

// "htmlref": the page "<name>.html" found on the search path, opened by its
// native file name (the path layer's full names mean nothing to xdg-open).
static void *dohtml_ref(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    // This test is needed although kro_htmlref looks at the same things: that method uses them
    // only to decide on a refusal and still queues malformed messages, which end here silently.
    if (ac < 1 || !av || av[0].a_type != A_SYM)
        return nullptr;
    const char *name = av[0].a_w.w_sym->s_name;
    char file[KRO_PATH_MAX];
    // The suffix is always added, so the name is given without it: "metro" looks for "metro.html",
    // and "metro.html" would look for "metro.html.html".
    std::snprintf(file, sizeof file, "%s.html", name);
    int16_t vol = 0;
    t_fourcc type = 0;
    char full[KRO_PATH_MAX] = "";
    // The three conditions depend on their order. The length is tested first so that an overlong
    // name is not handed to the search, and the conversion to a native name uses the vol that the
    // search filled in. A failure at any stage gives the same "could not locate" messages.
    if (std::strlen(file) >= KRO_FILENAME_MAX || locatefile_extended(file, &vol, &type, nullptr, 0) != 0 ||
        path_tonativename(vol, file, full) != 0) {
        error("Kro could not locate %s.html", name);
        error("Please make sure that the html object ");
        error("reference is in the Kro search path.");
        return nullptr;
    }
    // The gate's message names the page as the user wrote it, while the launcher receives the full
    // native file name.
    launch("htmlref", name, full);
    return nullptr;
}

// Returns 0 as soon as the launch is queued, so the sender does not learn whether the address was
// accepted or opened; dolaunch_browser reports problems by posting them.
static kro_int kro_launchbrowser(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    defer_medium(x, as_method(dolaunch_browser), s, int16_t(ac), av);
    return 0;
}

// A page whose opening a document's own work would be refused is not looked
// for either.
static kro_int kro_htmlref(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    // The gate is asked here and again in launch, once the deferred call runs. This first question
    // spares the file search; the second covers the launch itself. A message without a leading
    // symbol skips the question and is queued, and dohtml_ref then ignores it.
    if (!(ac >= 1 && av && av[0].a_type == A_SYM && workgate_refuses("htmlref", av[0].a_w.w_sym->s_name, "opened")))
        defer_medium(x, as_method(dohtml_ref), s, int16_t(ac), av);
    return 0;
}

//==============================================================================
// URL text.

static bool encodable(unsigned char c)
{
    // The byte is unsigned, so anything from 128 up counts as above 126 and UTF-8 characters are
    // escaped byte by byte. A zero byte would match strchr's terminator, but c < 32 has already
    // caught it. Because "%" is in the list, text that is already encoded is encoded again: "%20"
    // becomes "%2520".
    return c < 32 || c > 126 || std::strchr(" <>#{}|\\^~[]%()", c) != nullptr;
}

// Writes c as "%XX" at out; the position after it.
static char *put_escape(char *out, unsigned char c)
{
    // The high four bits pick the first digit and the low four the second: a space is 32, or 0x20,
    // and gives "%20"; "~" is 126, or 0x7E, and gives "%7E".
    static const char hex[] = "0123456789ABCDEF";
    *out++ = '%';
    *out++ = hex[c >> 4];
    *out++ = hex[c & 0xF];
    // The string is not terminated here; the callers write the closing null after their loops.
    return out;
}

// Escapes text into out, for example "a b" to "a%20b". The size of out is not passed, so the
// caller must provide room for the worst case, three bytes for each input byte plus one for the
// null. Characters such as "/", ":", "?" and "&" pass unchanged, so a whole address keeps its
// structure.
kro_int kro_urlencode(const char *text, char *out)
{
    // A null pointer on either side gives -1 and leaves out untouched; an empty text is valid and
    // yields an empty string with result 0.
    if (!text || !out)
        return -1;
    for (; *text; text++) {
        auto c = static_cast<unsigned char>(*text);
        if (encodable(c))
            out = put_escape(out, c);
        else
            *out++ = char(c);
    }
    *out = 0;
    return 0;
}

kro_int kro_localpath2url(const char *path, char *out)
{
    if (!path || !out)
        return -1;
    std::strcpy(out, "file:///");
    out += 8;
    for (; *path; path++) {
        auto c = static_cast<unsigned char>(*path);
        // The colon must be handled before the general case, since encodable does not list it and
        // it would otherwise be copied as it is.
        if (c == ':')
            *out++ = '/';
        else if (c == '/' || encodable(c))
            out = put_escape(out, c);
        else
            *out++ = char(c);
    }
    *out = 0;
    return 0;
}

//==============================================================================
// Documentation.

// Whether the option key is held (bit 8 of the modifiers).
static kro_int option_down(void) { return (jkeyboard_getcurrentmodifiers_realtime() & 8) ? 1 : 0; }

// A "docwindow" for the page name in style (null: none).
static void open_doc(t_symbol *name, t_symbol *style, kro_int flag)
{
    // The new object is not kept here, so nothing in this code frees or tracks the window
    // afterwards.
    object_new(_common_symbols->s_nobox, gensym("docwindow"), name, style, flag);
}

// Shared body of "showdoc" and "opendoc", which differ in flag alone. A first argument that is not
// a symbol opens the window with an empty name instead of failing, and a second argument that is
// not a symbol counts as no style.
static kro_int showdoc(kro_int ac, t_atom *av, kro_int flag)
{
    if (ac < 1) {
        error("kro showdoc needs URL/filename and optional style arg");
        return 0;
    }
    t_symbol *style = (ac > 1 && av[1].a_type == A_SYM) ? av[1].a_w.w_sym : nullptr;
    open_doc(av[0].a_type == A_SYM ? av[0].a_w.w_sym : gensym(""), style, flag);
    return 0;
}

// The option key is read when the message arrives, so holding it makes "showdoc" pass the same
// flag, 1, that "opendoc" passes at all times.
static kro_int kro_showdoc(t_object *, t_symbol *, kro_int ac, t_atom *av) { return showdoc(ac, av, option_down()); }
static kro_int kro_opendoc(t_object *, t_symbol *, kro_int ac, t_atom *av) { return showdoc(ac, av, 1); }

// "openweb": a locked patcher "Web Page" holding one web-view box that
// loads the address (a symbol).
static kro_int kro_showweb(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    // Unlike showdoc, a first argument that is not a symbol is an error here, because the address
    // is read from the atom's symbol further down.
    if (ac < 1 || av[0].a_type != A_SYM) {
        error("kro showweb needs URL/filename");
        return 0;
    }
    // Its window counts against the windows a document's automatic work may open.
    const bool counted = autoopened_asked_by_automatic_work();
    // The limit is asked before anything is made, so a refused request leaves no half-built
    // patcher. It applies just to requests from automatic work; a direct request goes straight on.
    if (counted && !autoopened_window_allows(nullptr, "openweb", av[0].a_w.w_sym->s_name))
        return 0;
    // Describes the patcher itself: its window rectangle, title, white background and presentation
    // turned off. The web box is added separately below.
    t_dictionary *pd = dictionary_sprintf(
        "@defrect 50.0 50.0 600.0 700.0 @title \"Web Page\" @bgcolor 1.0 1.0 1.0 1.0 @presentation 0");
    t_atom a;
    // The patcher class takes its description as a single atom holding the dictionary.
    atom_setobj(&a, pd);
    auto *patcher = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    // The description is freed whether or not the patcher was made, which is why this comes before
    // the null test.
    object_free(pd);
    if (!patcher)
        return 0;
    // The patcher is locked and filled before "vis" is sent, so the window first appears locked
    // and with its box in place.
    object_attr_setlong(patcher, gensym("locked"), 1);
    // The box starts at the patcher's origin and has the same 600 by 700 size that the patcher's
    // rectangle asks for.
    t_dictionary *bd = dictionary_sprintf(
        "@kroclass jweb @patching_rect 0.0 0.0 600.0 700.0 @scrollbars 1 @autosize 1");
    if (bd) {
        // The address is appended as a symbol of its own rather than written into the format text
        // above, where a space or "@" in it could be read as syntax.
        dictionary_appendsym(bd, gensym("url"), av[0].a_w.w_sym);  // as given, spaces and all
        t_dictionary *holder = dictionary_new();
        // The box description is nested under the key "box" for newobject_fromdictionary. From
        // here on it belongs with holder, and freeing holder is the one release made for the pair;
        // do not add a separate free for bd.
        dictionary_appenddictionary(holder, gensym("box"), reinterpret_cast<t_object *>(bd));
        newobject_fromdictionary(patcher, holder);
        object_free(holder);
    }
    object_method(patcher, _common_symbols->s_vis);
    // The window is registered after it has been made and shown, so requests that failed earlier
    // are not counted.
    if (counted)
        autoopened_window_add(patcher);
    return 0;
}

// The page "<selector>.<book>.xml" in a documentation window.
static void open_book_page(t_symbol *s, const char *book)
{
    // The page name is cut to 511 characters if the selector is very long; a null selector gives a
    // name that starts with the dot.
    char page[512];
    std::snprintf(page, sizeof page, "%s.%s.xml", s ? s->s_name : "", book);
    open_doc(gensym(page), nullptr, option_down());
}

// One method serves several table entries because the selector itself names the page: "docintro"
// opens "docintro.krovig.xml" and "shortcuts" opens "shortcuts.krovig.xml". Adding a page of this
// book needs just another table entry.
static kro_int kro_vigpage(t_object *, t_symbol *s, kro_int, t_atom *)
{
    open_book_page(s, "krovig");
    return 0;
}

// Works like kro_vigpage for the other book: "kroindex" opens "kroindex.krotut.xml".
static kro_int kro_tutpage(t_object *, t_symbol *s, kro_int, t_atom *)
{
    open_book_page(s, "krotut");
    return 0;
}

//==============================================================================
// Term dictionary.

static kro_int kro_definejargon(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    // Needs a term and at least one atom of explanation; anything shorter is ignored without a
    // message.
    if (ac < 2)
        return 0;
    t_symbol *term = av[0].a_type == A_SYM ? av[0].a_w.w_sym : gensym("");
    // "clear" cannot be defined as a term because kro_jargon reserves it for emptying the clue
    // text.
    if (term == gensym("clear"))
        return 0;
    kro_int size = 0;
    char *text = nullptr;
    // Joins everything after the term into one text, so an explanation may be several atoms long.
    // The buffer starts as null with size 0 and is allocated by the call, which makes this method
    // responsible for releasing it.
    atom_gettext(ac - 1, av + 1, &size, &text, 2);
    if (text && text[0]) {
        if (!g_jargon_dictionary)
            g_jargon_dictionary = dictionary_new();
        if (g_jargon_dictionary)
            dictionary_appendstring(g_jargon_dictionary, term, text);
        else
            error("could not initialize jargon dictionary");
    }
    // Reached with or without a stored explanation, so the buffer is released on each path that
    // asked for it.
    sysmem_freeptr(text);
    return 0;
}

static kro_int kro_jargon(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    // Shows a term's stored explanation in the clue text. A term that is not in the dictionary
    // leaves the present clue as it was, and so does any term before the first definition or after
    // "killjargon"; "clear" works even without a dictionary.
    if (ac < 1 || av[0].a_type != A_SYM)
        return 0;
    t_symbol *term = av[0].a_w.w_sym;
    const char *text = nullptr;
    if (term == gensym("clear"))
        jclue_writetext(-1, "", "");
    else if (g_jargon_dictionary && dictionary_getstring(g_jargon_dictionary, term, &text) == 0 && text)
        jclue_writetext(-1, term->s_name, text);
    return 0;
}

static kro_int kro_killjargon(t_object *)
{
    if (g_jargon_dictionary)
        object_free(g_jargon_dictionary);
    // Resetting the pointer lets a later "definejargon" start a fresh dictionary and keeps
    // kro_jargon from reading the freed one. A second "killjargon" is then harmless.
    g_jargon_dictionary = nullptr;
    return 0;
}

//==============================================================================
// Application commands.

// The numeric id of an enumerated command's message (item text, id).
static bool first_long(kro_int ac, t_atom *av, kro_int *n)
{
    // Both atoms must be there and the second must be an integer: for a message whose arguments
    // are "Item" and 3, n becomes 3. The first atom is not examined. On false n is left unchanged,
    // so callers act on a true result alone.
    if (ac < 2 || !av || av[1].a_type != A_LONG)
        return false;
    *n = av[1].a_w.w_long;
    return true;
}

static kro_int kro_about(t_object *, t_symbol *, kro_int, t_atom *)
{
    sysabout_show(0);
    return 0;
}

static kro_int kro_open(t_object *, t_symbol *, kro_int, t_atom *)
{
    menuload();
    return 0;
}

static kro_int kro_openastext(t_object *, t_symbol *, kro_int, t_atom *)
{
    jed_open();
    return 0;
}

static kro_int kro_newtext(t_object *, t_symbol *, kro_int, t_atom *)
{
    // The untitled name is requested after the editor exists, so a failed creation does not ask
    // for one.
    if (t_object *editor = jed_new(nullptr, 0))
        object_attr_setsym(editor, gensym("title"), jwind_nextuntitled());
    return 0;
}

static kro_int kro_openrecent(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    kro_int n = 0;
    // A message without a usable id is ignored, with no error posted; the editor, extra and window
    // commands below behave the same way.
    if (first_long(ac, av, &n))
        recent_fromcmd(n);
    return 0;
}

static kro_int kro_midisetup(t_object *, t_symbol *, kro_int, t_atom *)
{
    sysmidi_setup();
    return 0;
}

static kro_int kro_resume(t_object *, t_symbol *, kro_int, t_atom *)
{
    sched_restart();
    return 0;
}

static kro_int kro_optionsdirty(t_object *)
{
    g_kro_optionsdirty = 1;
    return 0;
}

static kro_int kro_newobjectlist(t_object *, kro_int v)
{
    s_kro_newobjectlist = int8_t(v);
    // The stored flag is narrowed to eight bits, but the menu receives v as it came.
    jmenu_command_setstate(gensym("newobjectlist"), v);
    return 0;
}

static void *notify_snaptogrid(t_object *owner, void *, t_object *)
{
    // Called by windowlist_traverse for a window's owner. An owner whose "patcher" attribute gives
    // nothing is passed over, so windows that show no patcher are not sent the notification.
    if (t_object *patcher = object_attr_getobj(owner, gensym("patcher")))
        object_method(patcher, gensym("snaptogrid_notify"));
    return nullptr;
}

static kro_int kro_snaptogrid(t_object *, kro_int v)
{
    // Repeating the current value stops here, so neither the menu nor the windows are updated
    // again. The comparison uses the narrowed value because that is what is stored.
    if (int8_t(v) == s_kro_snaptogrid)
        return 0;
    s_kro_snaptogrid = int8_t(v);
    jmenu_command_setstate(gensym("snaptogrid"), v);
    // Runs after the flag and the menu state are set, so the new setting is already in place when
    // the patchers are told.
    windowlist_traverse(as_method(notify_snaptogrid), nullptr);
    return 0;
}

static kro_int kro_editor(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    kro_int n = 0;
    if (first_long(ac, av, &n))
        prefeditors_fromcmd(n);
    return 0;
}

// The trailing atom is the return slot that goes with the A_GIMMEBACK entry in the table. It is
// not filled in here, but the parameter has to stay as long as the entry has that type.
static kro_int kro_extra(t_object *, t_symbol *, kro_int ac, t_atom *av, t_atom *)
{
    kro_int n = 0;
    if (first_long(ac, av, &n))
        extras_fromcmd(n);
    return 0;
}

// An enumerator of a dynamic menu: fills the menu for the command.
template <void (*Fill)(t_object *, t_symbol *)>
static kro_int kro_enumerate(t_object *, t_object *menu, t_symbol *command)
{
    // Fill is a template argument, so each list gets a function of its own with the
    // menu-and-command signature, and the table can name it directly, as in
    // kro_enumerate<recent_enumerate>.
    Fill(menu, command);
    return 0;
}

// The same for a list kept by the window layer.
template <void (*Fill)(t_object *, t_symbol *)>
static kro_int kro_enumerate_up(t_object *, t_object *menu, t_symbol *command)
{
    Fill(menu, command);
    return 0;
}

static kro_int kro_window(t_object *, t_symbol *, kro_int ac, t_atom *av, t_atom *)
{
    kro_int n = 0;
    if (first_long(ac, av, &n))
        interface_selectwindow_fromcmd(n);
    return 0;
}

static kro_int kro_krowindow(t_object *, t_symbol *, kro_int, t_atom *)
{
    post_shownew();
    return 0;
}

static kro_int kro_hidesubs(t_object *, t_symbol *, kro_int, t_atom *)
{
    windowlist_hidesubwindows();
    return 0;
}

// Every window of the program is minimised (iconified), one after another.
static kro_int minimize_one(t_object *, void *, t_object *wind)
{
    object_method(wind, gensym("minimize"));
    return 0;
}

static kro_int kro_minimizeall(t_object *, t_symbol *, kro_int, t_atom *)
{
    windowlist_traverse(as_method(minimize_one), nullptr);
    return 0;
}

static kro_int kro_closeall(t_object *, t_symbol *, kro_int, t_atom *)
{
    // Closing everything is a method looked up on the window class, not sent to a particular
    // window. It is therefore called with a null object, and nothing happens if the class is not
    // registered or has no such method.
    t_class *jwind = class_findbyname(_common_symbols->s_nobox, gensym("jwind"));
    t_messlist *m = jwind ? class_mess(jwind, gensym("closeall")) : nullptr;
    // The stored pointer is untyped, so the cast must match the real signature of the method: an
    // object pointer and one word-sized argument.
    if (m && m->m_fun)
        fn_cast<void *(*)(void *, kro_word)>(m->m_fun)(nullptr, 0);
    return 0;
}

static kro_int kro_removeallwiretaps(t_object *, t_symbol *, kro_int, t_atom *)
{
    wiretap_removeall();
    return 0;
}

static kro_int kro_preferences(t_object *x, t_symbol *, kro_int, t_atom *)
{
    // The "kro" object itself is handed to the inspector, so the window edits this object's
    // attributes as the preferences.
    object_new(_common_symbols->s_nobox, gensym("singleinspector"), x);
    return 0;
}

// A preference that is one long shows as its command's check mark.
static kro_int check_from_attribute(t_object *x, t_symbol *command)
{
    // The result is -1 on every path; the useful effect is the check mark. The attribute carries
    // the same name as the command, which is how one function covers many commands.
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The attribute is looked up before its value is asked for, so commands that are not
    // preferences leave here early.
    if (!object_attr_get(x, command) || object_attr_getvalueof(x, command, &ac, &av) != 0) {
        return -1;
    }
    // Just a single integer can be shown as a check mark; lists, floats and symbols leave the menu
    // state alone.
    if (ac == 1 && av[0].a_type == A_LONG)
        jmenu_command_setstate(command, av[0].a_w.w_long);
    // The value was fetched into a buffer allocated for this call, so it is freed even when it was
    // not used for the mark.
    sysmem_freeptr(av);
    return -1;
}

// "updatecommand" (code only): the menu's question about one command.
static kro_int kro_updatecommand(t_object *x, t_symbol *command)
{
    if (!command)
        return -1;
    // Commands whose state lives elsewhere are matched by name first; everything else falls
    // through to check_from_attribute at the end. A new command with special state must be added
    // above that last line.
    const char *c = command->s_name;
    if (!std::strcmp(c, "openrecent")) {
        // The recent files may have changed since the list was last built, so the command is
        // invalidated before its state is answered.
        jmenu_command_invalidate(command, nullptr, nullptr);
        return check_from_attribute(x, command);
    }
    if (!std::strcmp(c, "tracestep") || !std::strcmp(c, "tracecontinue") || !std::strcmp(c, "traceabort"))
        return msg_debug_canstep();
    if (!std::strcmp(c, "tracepause"))
        return msg_debug_canpause();
    if (!std::strcmp(c, "traceenable") || !std::strcmp(c, "tracedisable")) {
        // Both commands share one answer and follow the trace flag through the inversion, so no
        // state of their own is kept.
        jmenu_command_invert(command, g_kro_trace.load());
        return 1;
    }
    if (!std::strcmp(c, "resume"))
        return g_kro_ouchstop.load();
    // The count itself is the answer: 0 when there are no wiretaps, nonzero as soon as there is
    // one.
    if (!std::strcmp(c, "removeallwiretaps"))
        return wiretap_count();
    return check_from_attribute(x, command);
}

// "updatemenu" (code only): a menu is about to open.
static kro_int kro_updatemenu(t_object *, t_sysmenu *menu)
{
    // The menu is set up for whichever window is on top at this moment, not for the window that
    // was on top when it last opened.
    interface_setmenus_forwindow(interface_gettopwindow(), menu);
    return 0;
}

// Seventeen colour items without text, icons 143 to 159.
static kro_int kro_listcolors(t_object *, t_object *menu, t_symbol *command)
{
    // The old items are cleared first, because this runs again for the same menu and would
    // otherwise add another seventeen.
    jmenu_clearcommands(menu, command);
    // Both ends are included: 159 - 143 + 1 = 17 items. An id of 0 means that no item was added,
    // so no icon is set for it.
    for (kro_int icon = 143; icon <= 159; icon++)
        if (kro_int id = jmenu_addenum(menu, command, ""))
            sysmenu_cmdid_seticonindex(uint32_t(id), icon);
    return 0;
}

// The clippings folder, looked for once; its result table is bound to
// "__clippings_hashtab__".
static kro_int kro_listclippings(t_object *, t_object *menu, t_symbol *command)
{
    static bool s_inited = false;
    static int16_t s_path = 0;
    static bool s_found = false;
    static t_hashtab *s_table = nullptr;
    // Taken before s_inited changes, so that the folder search here and the folder watch at the
    // end happen on the first call alone.
    bool first = !s_inited;
    if (first)
        s_found = path_sysnameinpath("clippings", &s_path) == 0;
    s_inited = true;
    // The outcome of the first search is remembered: if the folder was not found then, later calls
    // return here without searching again.
    if (!s_found)
        return 0;
    // The table from the previous listing is replaced as a whole. Until the rebinding below, the
    // symbol still points at the freed table, so nothing that reads it may be placed between these
    // steps.
    if (s_table)
        object_free(s_table);
    s_table = hashtab_new(0);
    gensym("__clippings_hashtab__")->s_thing = reinterpret_cast<t_object *>(s_table);
    static const t_fourcc types[] = {KRO_FOURCC('J', 'S', 'O', 'N'), KRO_FOURCC('T', 'E', 'X', 'T')};
    // Fills the menu from the folder, limited to the two file types, with the table passed along
    // to take the results.
    jmenu_enumerate_path(menu, command, s_path, 3, nullptr, 2, types, reinterpret_cast<t_object *>(s_table));
    if (first)
        jcommand_watchpath(command, s_path, 0);
    return 0;
}

//==============================================================================
// Key commands: context -> command -> the stored block of atoms [argument
// count n, 0, message, n arguments]. A block lives until its command is
// defined again; "lookupcommand" hands out the address of its first atom.

static std::map<t_symbol *, std::map<t_symbol *, std::vector<t_atom>>> s_keycommands;

// Takes the command, its context, the message and then any arguments. The new block has as many
// atoms as the message had: with five atoms in, it holds 2, 0, the message and two arguments.
// Fewer than three atoms, or a command or context that is not a symbol, define nothing.
kro_int kro_definecommand(void *, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 3 || !av || av[0].a_type != A_SYM || av[1].a_type != A_SYM)
        return 0;
    std::vector<t_atom> block(static_cast<size_t>(ac));
    // The first two slots held the command and the context in the message; in the block they
    // become the argument count and a zero, so the remaining atoms keep their positions.
    atom_setlong(&block[0], ac - 3);
    atom_setlong(&block[1], 0);
    for (kro_int i = 2; i < ac; i++)
        block[size_t(i)] = av[i];
    // The outer key is the context, the second atom, and the inner key is the command, the first.
    // Defining the same pair again replaces the block, after which an address handed out earlier
    // must no longer be used.
    s_keycommands[av[1].a_w.w_sym][av[0].a_w.w_sym] = std::move(block);
    return 0;
}

// The arguments come in the opposite order to "definecommand": here the context is first and the
// command second.
kro_int kro_lookupcommand(void *, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    if (!rv)
        return 0;
    // The empty symbol is set before any test, so each way of failing gives the caller the same
    // defined answer; without a return atom there is nothing to do.
    atom_setsym(rv, gensym(""));
    if (ac < 2 || !av || av[0].a_type != A_SYM || av[1].a_type != A_SYM)
        return 0;
    // Searches with find rather than the index operator, which would create empty entries for
    // contexts that were merely asked about.
    auto context = s_keycommands.find(av[0].a_w.w_sym);
    if (context == s_keycommands.end())
        return 0;
    auto found = context->second.find(av[1].a_w.w_sym);
    if (found != context->second.end())
        atom_setobj(rv, reinterpret_cast<t_object *>(found->second.data()));  // the block itself, not an object
    return 0;
}

//==============================================================================
// Developer messages.

static kro_int kro_debug(t_object *, kro_int v)
{
    // The break comes before the flag changes and is made for "debug 0" as well as for "debug 1".
    sysprim_debugbreak();
    g_kro_debug = v;
    post(v ? "turning on debugging" : "turning off debugging");
    return 0;
}

static kro_int kro_size(t_object *)
{
    kro_int total = symtab_total();
    post("%d symbols in memory", total);
    return 0;
}

static kro_int kro_counter(t_object *)
{
    utils_report();
    return 0;
}

static kro_int kro_reset(t_object *)
{
    utils_resetcount();
    return 0;
}

static kro_int kro_goto(t_object *, kro_int month, kro_int day, kro_int year)
{
    // The fields that are not given stay zero, and the resulting seconds are posted in
    // hexadecimal. The arguments are read in the order month, day, year.
    t_datetime d = {};
    d.month = month;
    d.day = day;
    d.year = year;
    post("%x", systime_datetoseconds(&d));
    return 0;
}

static kro_int kro_printsymvalue(t_object *, t_symbol *s)
{
    // The value is shown both as a pointer and as a signed decimal number, so a symbol that holds
    // a plain number can be read too.
    if (s)
        post("%s value %p (%lld)", s->s_name, static_cast<void *>(s->s_thing),
             static_cast<long long>(reinterpret_cast<intptr_t>(s->s_thing)));
    return 0;
}

static kro_int kro_test2floats(t_object *, double f1, double f2)
{
    post("f1=%f, f2=%f", f1, f2);
    return 0;
}

static kro_int kro_test3floats(t_object *, double f1, double f2, double f3)
{
    post("f1=%f, f2=%f, f3=%f", f1, f2, f3);
    return 0;
}

static kro_int kro_test4floats(t_object *, double f1, double f2, double f3, double f4)
{
    post("f1=%f, f2=%f, f3=%f, f4=%f", f1, f2, f3, f4);
    return 0;
}

static kro_int kro_test5floats(t_object *, double f1, double f2, double f3, double f4, double f5)
{
    post("f1=%f, f2=%f, f3=%f, f4=%f, f5=%f", f1, f2, f3, f4, f5);
    return 0;
}

static kro_int kro_testdialog(t_object *, t_symbol *message, t_symbol *initial)
{
    // Starts as null so that the second line is posted just when the dialog hands back a text.
    const char *text = nullptr;
    kro_int result = jdialog_showtext(message ? message->s_name : "", initial ? initial->s_name : "", nullptr, &text);
    post("result is %d", result);
    if (text)
        post("and text is %s", text);
    return 0;
}

// The answer is a number carried in the pointer-sized return value; the caller must read it as an
// integer and not follow it.
static void *kro_within_freeobject(t_object *) { return reinterpret_cast<void *>(kro_word(within_freeobject())); }

static kro_int kro_dspstatus(t_object *, t_symbol *, kro_int, t_atom *)
{
    t_symbol *ps_dsp = _common_symbols->s_dsp;
    t_object *temporary = nullptr;
    // With nothing bound to the dsp symbol, an audio object is made temporarily so that the
    // binding may come into being; the symbol is read again below for that reason. If it is still
    // empty, no status is asked for.
    if (!ps_dsp->s_thing)
        temporary = static_cast<t_object *>(newinstance(gensym("cycle~"), 0, nullptr));
    if (t_object *dsp = ps_dsp->s_thing) {
        t_atom rv;
        object_method_typed(dsp, gensym("status"), 0, nullptr, &rv);
    }
    // The temporary object is kept until the status message has been sent, and it is freed even if
    // no dsp object appeared.
    if (temporary)
        freeobject(temporary);
    return 0;
}

// Gives the table a target for messages that are accepted without effect, so they are known to the
// object instead of unknown to it. It has the argument-list signature of the A_GIMME entries.
static kro_int kro_nothing(t_object *, t_symbol *, kro_int, t_atom *) { return 0; }
// The templates folder's files.
static kro_int kro_listtemplates(t_object *, t_object *menu, t_symbol *command)
{
    templates_enumerate(menu, command);
    return 0;
}
// The same for entries that pass no argument list, such as "crash" and the two font and skin
// lists; it declares just the object.
static kro_int kro_nothing_code(t_object *) { return 0; }

//==============================================================================
// The table.

const KroMethod krocommands_methods[] = {
    {"definecommand", as_method(kro_definecommand), {A_GIMME}},
    {"lookupcommand", as_method(kro_lookupcommand), {A_GIMMEBACK}},
    {"about", as_method(kro_about), {A_GIMME}},
    {"open", as_method(kro_open), {A_GIMME}},
    {"jopen", as_method(kro_open), {A_GIMME}},
    {"openastext", as_method(kro_openastext), {A_GIMME}},
    {"newtext", as_method(kro_newtext), {A_GIMME}},
    {"runtime_newtext", as_method(kro_newtext), {A_GIMME}},
    {"openrecent", as_method(kro_openrecent), {A_GIMME}},
    {"midisetup", as_method(kro_midisetup), {A_GIMME}},
    {"resume", as_method(kro_resume), {A_GIMME}},
    {"optionsdirty", as_method(kro_optionsdirty), {}},
    {"newobjectlist", as_method(kro_newobjectlist), {A_LONG}},
    {"snaptogrid", as_method(kro_snaptogrid), {A_LONG}},
    {"editor", as_method(kro_editor), {A_GIMME}},
    {"extra", as_method(kro_extra), {A_GIMMEBACK}},
    {"window", as_method(kro_window), {A_GIMMEBACK}},
    {"krowindow", as_method(kro_krowindow), {A_GIMME}},
    {"hidesubs", as_method(kro_hidesubs), {A_GIMME}},
    {"closeall", as_method(kro_closeall), {A_GIMME}},
    {"minimizeall", as_method(kro_minimizeall), {A_GIMME}},
    {"bringalltofront", as_method(kro_nothing), {A_GIMME}},  // the window manager's business on Linux
    {"removeallwiretaps", as_method(kro_removeallwiretaps), {A_GIMME}},
    {"preferences", as_method(kro_preferences), {A_GIMME}},
    {"updatemenu", as_method(kro_updatemenu), {A_CANT}},
    {"updatecommand", as_method(kro_updatecommand), {A_CANT}},
    {"listrecent", as_method(kro_enumerate<recent_enumerate>), {A_CANT}},
    {"listtemplates", as_method(kro_listtemplates), {A_CANT}},
    {"listeditors", as_method(kro_enumerate_up<prefeditors_enumerate>), {A_CANT}},
    {"listwindows", as_method(kro_enumerate_up<interface_listwindows>), {A_CANT}},
    {"listextras", as_method(kro_enumerate_up<extras_enumerate>), {A_CANT}},
    {"listcolors", as_method(kro_listcolors), {A_CANT}},
    {"listclippings", as_method(kro_listclippings), {A_CANT}},
    // Accepted and doing nothing: the player makes no new patchers, tables,
    // timelines, templates or patchers from the clipboard; the menus neither
    // switch message tracing nor step it; there is no floating inspector, no
    // window arranging, no font or skin list, no debug panel, and these
    // commands open neither the File Preferences nor the Object Defaults
    // window; nor do the older messages that follow, the file browser, the
    // debugger, matrix probe, clue and watchpoint windows by these names, or
    // the reference generator.
    {"newpatcher", as_method(kro_nothing), {A_GIMME}},
    {"newjpatcher", as_method(kro_nothing), {A_GIMME}},
    {"newtable", as_method(kro_nothing), {A_GIMME}},
    {"newtimeline", as_method(kro_nothing), {A_GIMME}},
    {"template", as_method(kro_nothing), {A_GIMME}},
    {"newfromclipboard", as_method(kro_nothing), {A_GIMME}},
    {"traceenable", as_method(kro_nothing), {A_GIMME}},
    {"tracedisable", as_method(kro_nothing), {A_GIMME}},
    {"tracestep", as_method(kro_nothing), {A_GIMME}},
    {"tracecontinue", as_method(kro_nothing), {A_GIMME}},
    {"traceabort", as_method(kro_nothing), {A_GIMME}},
    {"tracepause", as_method(kro_nothing), {A_GIMME}},
    {"traceautostep", as_method(kro_nothing), {A_GIMME}},
    {"showfloatinspector", as_method(kro_nothing), {A_GIMME}},
    {"hidefloatinspector", as_method(kro_nothing), {A_GIMME}},
    {"cascade", as_method(kro_nothing), {A_GIMME}},
    {"tilehorizontally", as_method(kro_nothing), {A_GIMME}},
    {"tilevertically", as_method(kro_nothing), {A_GIMME}},
    {"restoreall", as_method(kro_nothing), {A_GIMME}},
    {"listfonts", as_method(kro_nothing_code), {A_CANT}},
    {"listskinfiles", as_method(kro_nothing_code), {A_CANT}},
    {"debugpanel", as_method(kro_nothing), {A_GIMME}},
    {"filepreferences", as_method(kro_nothing), {A_GIMME}},
    {"defaults", as_method(kro_nothing), {A_GIMME}},
    {"v2", as_method(kro_nothing), {A_GIMME}},
    {"int", as_method(kro_nothing), {A_GIMME}},
    {"stop", as_method(kro_nothing), {A_GIMME}},
    {"start", as_method(kro_nothing), {A_GIMME}},
    {"write", as_method(kro_nothing), {A_GIMME}},
    {"granularity", as_method(kro_nothing), {A_GIMME}},
    {"flange", as_method(kro_nothing), {A_GIMME}},
    {"setencrypt", as_method(kro_nothing), {A_GIMME}},
    {"enabledspstatus", as_method(kro_nothing), {A_GIMME}},
    {"setkrowindowsize", as_method(kro_nothing), {A_GIMME}},
    {"setfinderwindowsize", as_method(kro_nothing), {A_GIMME}},
    {"setcollwindowsize", as_method(kro_nothing), {A_GIMME}},
    {"setfloatkrowindow", as_method(kro_nothing), {A_GIMME}},
    {"getfloatkrowindow", as_method(kro_nothing), {A_GIMME}},
    {"newfilebrowser", as_method(kro_nothing), {A_GIMME}},
    {"showdebugger", as_method(kro_nothing), {A_GIMME}},
    {"showmatrixprobe", as_method(kro_nothing), {A_GIMME}},
    {"showclue", as_method(kro_nothing), {A_GIMME}},
    {"showwiretaps", as_method(kro_nothing), {A_GIMME}},
    {"debugbreak", as_method(kro_nothing), {A_GIMME}},
    {"refgen", as_method(kro_nothing), {A_GIMME}},
    {"ref_generate", as_method(kro_nothing), {A_GIMME}},
    {"crash", as_method(kro_nothing_code), {}},
    {"doctesting", as_method(kro_nothing), {A_GIMME}},  // no remote pages are opened
    // Documentation and web pages.
    {"showdoc", as_method(kro_showdoc), {A_GIMME}},
    {"opendoc", as_method(kro_opendoc), {A_GIMME}},
    {"openweb", as_method(kro_showweb), {A_GIMME}},
    {"docintro", as_method(kro_vigpage), {A_GIMME}},
    {"docnew", as_method(kro_vigpage), {A_GIMME}},
    {"shortcuts", as_method(kro_vigpage), {A_GIMME}},
    {"keycommands", as_method(kro_vigpage), {A_GIMME}},
    {"kroindex", as_method(kro_tutpage), {A_GIMME}},
    {"wovindex", as_method(kro_tutpage), {A_GIMME}},
    {"dvnindex", as_method(kro_tutpage), {A_GIMME}},
    {"launchbrowser", as_method(kro_launchbrowser), {A_GIMME}},
    {"launch_browser", as_method(kro_launchbrowser), {A_GIMME}},
    {"htmlref", as_method(kro_htmlref), {A_GIMME}},
    {"html_ref", as_method(kro_htmlref), {A_GIMME}},
    // Term dictionary.
    {"definejargon", as_method(kro_definejargon), {A_GIMME}},
    {"jargon", as_method(kro_jargon), {A_GIMME}},
    {"killjargon", as_method(kro_killjargon), {}},
    // Developer messages.
    {"debug", as_method(kro_debug), {A_DEFLONG}},
    {"size", as_method(kro_size), {}},
    {"counter", as_method(kro_counter), {}},
    {"reset", as_method(kro_reset), {}},
    {"goto", as_method(kro_goto), {A_LONG, A_LONG, A_LONG}},
    {"printsymvalue", as_method(kro_printsymvalue), {A_SYM}},
    {"test2floats", as_method(kro_test2floats), {A_FLOAT, A_FLOAT}},
    {"test3floats", as_method(kro_test3floats), {A_FLOAT, A_FLOAT, A_FLOAT}},
    {"test4floats", as_method(kro_test4floats), {A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT}},
    {"test5floats", as_method(kro_test5floats), {A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT}},
    {"testdialog", as_method(kro_testdialog), {A_SYM, A_SYM}},
    {"within_freeobject", as_method(kro_within_freeobject), {A_CANT}},
    {"dspstatus", as_method(kro_dspstatus), {A_GIMME}},
    {nullptr, nullptr, {}},
};

// A fixed answer that depends on no state.
kro_int kro_buildplugin(void) { return 0; }
