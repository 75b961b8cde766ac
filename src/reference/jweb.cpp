// jweb.cpp - the web-view box "jweb": messages that load URLs and files, step
// through the box's own history, reload and search; the bridge's callbacks
// (title, URL, resources, errors, program links); views, painting, drops.
//
// One web component per patcher view (webcomponent.h) shows the page while
// its view is locked; unlocked, the box paints a placeholder with the URL
// and title. A URL given before any view exists waits as the pending URL and
// loads 500 ms after the first view becomes visible.
//
// Invariants: `action` is non-zero only while an action runs over the
// components; a null `url` means nothing to load, everywhere. Main thread.
#include "reference/jweb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/classic.h"
#include "kro/critical.h"
#include "kro/dictionary.h"
#include "kro/filedialog.h"
#include "kro/jdrag.h"
#include "kro/jdraw.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "platform/guiprims.h"
#include "kro/sysmem.h"
#include "reference/webbridge.h"
#include "reference/webcomponent.h"
#include "patcher/boxnew.h"
#include "files/path_internal.h"

using kro_native::as_method;

// Pastes the name onto the s_ prefix, so SYM(hidden) reads _common_symbols->s_hidden. Symbols are
// compared by pointer throughout, which is why both sides of a comparison come from this table or
// from gensym.
#define SYM(name) (_common_symbols->s_##name)

static t_class *s_jweb_class = nullptr;  // "jweb" in "box"; made once
static bool s_told_nodisplay = false;    // "no web view without a display" posted in this run

enum { JWEB_NEW_FLAGS = JBOX_NEW_DRAWFIRSTIN | JBOX_NEW_NOBORDER | JBOX_NEW_GROWBOTH | JBOX_NEW_CANHILITE };  // 0x143
static const kro_int kPendingDelayMs = 500;

static t_object *as_obj(t_jweb *x) { return reinterpret_cast<t_object *>(x); }

//==============================================================================
// Text.

std::string jweb_utf8(const char *text)
{
    // Copies text while checking it as UTF-8, with U+FFFD in place of a byte that fails. Null
    // gives an empty string. A sequence cut off by the end of the text is caught by the
    // continuation test, since the terminating 0 is not of the form 10xxxxxx, so the loop does not
    // read past it.
    std::string out;
    const auto *s = reinterpret_cast<const unsigned char *>(text ? text : "");
    while (*s) {
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so
        // 3; 0xF0 >> 3 is 30, so 4. A stray continuation byte such as 0x80 gets 0 and is rejected.
        int n = *s < 0x80 ? 1 : (*s >> 5) == 6 ? 2 : (*s >> 4) == 14 ? 3 : (*s >> 3) == 30 ? 4 : 0;
        bool ok = n > 0;
        for (int i = 1; ok && i < n; i++)
            ok = (s[i] & 0xC0) == 0x80;
        if (ok && n > 1) {
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n of 2, 3
            // or 4. E2 82 AC starts as 2, becomes 0x82 after the second byte and 0x20AC after the
            // third.
            uint32_t c = s[0] & (0x7F >> n);
            for (int i = 1; i < n; i++)
                c = (c << 6) | (s[i] & 0x3F);
            // The smallest code point that needs n bytes, indexed by n. It rejects overlong forms:
            // C0 80 decodes to 0, below 0x80. The next line also refuses values above 0x10FFFF and
            // the surrogate range.
            static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = c >= least[n] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        }
        // A failure skips one byte, not the whole claimed sequence, so a good character right
        // after a broken lead byte survives. C0 80 therefore gives two replacement characters.
        if (!ok) {
            out += "\xEF\xBF\xBD";
            s++;
            continue;
        }
        out.append(reinterpret_cast<const char *>(s), size_t(n));
        s += n;
    }
    return out;
}

//==============================================================================
// The link bridge.

void jweb_make_atom(t_atom *a, const std::string &piece)
{
    // Chooses the atom type from the spelling: "12" becomes a long, "-3.5" a float, "1.2.3", "1e5"
    // and "+4" symbols. A lone "-" or "." passes the character rules below, so single characters
    // other than digits are made symbols first.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (piece.empty() || (piece.size() == 1 && !digit(piece[0]))) {
        atom_setsym(a, gensym(piece.c_str()));
        return;
    }
    int dots = 0;
    bool number = true;
    // Stops at the first character that breaks the number form: a second dot, a minus sign after
    // the first position, or anything else that is not a digit.
    for (size_t i = 0; i < piece.size() && number; i++) {
        char c = piece[i];
        if (c == '.')
            number = ++dots <= 1;
        else if (c == '-')
            number = i == 0;
        else
            number = digit(c);
    }
    if (!number)
        atom_setsym(a, gensym(piece.c_str()));
    else if (dots)
        atom_setfloat(a, std::strtod(piece.c_str(), nullptr));
    else
        atom_setlong(a, kro_int(std::strtol(piece.c_str(), nullptr, 10)));
}

// The pieces of a link text: "/" ends a piece unless it is first or escaped
// by a backslash (which stays in the piece).
static std::vector<std::string> link_pieces(const char *text)
{
    // Works on the raw text, before percent-decoding, so an encoded slash does not split. "/a/b"
    // gives "/a" and "b"; "a//b" gives "a", an empty piece and "b"; an empty text gives one empty
    // piece.
    std::vector<std::string> pieces;
    std::string piece;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '/' && i > 0 && text[i - 1] != '\\') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += text[i];
        }
    }
    // A final "/" that split has already stored the piece before it. Without this test "a/b/"
    // would give a third, empty piece.
    bool ends_with_split = n > 1 && text[n - 1] == '/' && text[n - 2] != '\\';
    if (!ends_with_split)
        pieces.push_back(piece);
    return pieces;
}

// The folders a page may send "kro:" commands from: the application's "docs"
// and the program's private temporary folder.
static bool trusted_page(t_symbol *url)
{
    if (!url || std::strncmp(url->s_name, "file://", 7) != 0)
        return false;
    juce::File page(juce::URL(juce::String::fromUTF8(url->s_name)).getLocalFile());
    // The "docs" folder is looked up beside the path guiprim_executablepath gives, not in the
    // current directory.
    juce::File docs = juce::File(juce::String::fromUTF8(guiprim_executablepath().c_str())).getSiblingFile("docs");
    char temp[KRO_PATH_MAX];
    // When the temporary folder has no native name, the test falls back to "docs" alone. An empty
    // path must not reach the comparison as a folder.
    bool have_temp = path_tonativename(path_tempfolder(), nullptr, temp) == 0 && *temp;
    return page.isAChildOf(docs) || (have_temp && page.isAChildOf(juce::File(juce::String::fromUTF8(temp))));
}

// Whether a page's "kro:" command may run: only a few that show documents
// or open a browser on http, https or file addresses.
static bool allowed_command(t_symbol *sel, kro_int argc, t_atom *argv)
{
    // A name added here can be run by a page in the two folders with whatever arguments it sends;
    // launchbrowser alone has its argument looked at below.
    static const char *const allowed[] = {"openfilefront", "showdoc", "opendoc", "docintro", "launchbrowser"};
    bool known = false;
    for (const char *name : allowed)
        known = known || sel == gensym(name);
    if (!known || sel != gensym("launchbrowser"))
        return known;
    // launchbrowser needs a symbol as its first argument. A piece such as "42" has become a long
    // by now and is refused.
    if (argc < 1 || argv[0].a_type != A_SYM)
        return false;
    // The prefixes are compared with case, so "HTTP:" does not pass.
    const char *u = argv[0].a_w.w_sym->s_name;
    return std::strncmp(u, "http:", 5) == 0 || std::strncmp(u, "https:", 6) == 0 || std::strncmp(u, "file:", 5) == 0;
}

void jweb_kromessage(t_jweb *x, kro_int kind, const char *text)
{
    // Turns a link text into a message. Kind 1 sends the pieces out of the outlet after
    // "kromessage"; another kind takes the first piece as the message name and the rest as
    // arguments for the object bound to the kro symbol.
    std::vector<std::string> pieces = link_pieces(text ? text : "");
    std::vector<t_atom> atoms(pieces.size());
    // Decoding comes after splitting and can create bytes that are not UTF-8, as "%FF" does, so
    // the piece is checked again although jweb_krourlcallback has already checked the whole text.
    for (size_t i = 0; i < pieces.size(); i++)
        jweb_make_atom(&atoms[i], jweb_utf8(webbridge_percentdecode(pieces[i], false).c_str()));
    if (kind == 1) {
        outlet_anything(x->outlet, gensym("kromessage"), int16_t(atoms.size()), atoms.data());
        return;
    }
    if (atoms.empty())
        return;
    t_symbol *sel = atoms[0].a_type == A_SYM ? atoms[0].a_w.w_sym : gensym("");
    kro_int argc = kro_int(atoms.size() - 1);
    // frompatch is set while read_for navigates on behalf of the patch, and the two tests are
    // skipped then. At other times the page must be in one of the two folders and the command on
    // the list; otherwise the link is reported in the console and dropped.
    if (!x->frompatch && !(trusted_page(x->url) && allowed_command(sel, argc, atoms.data() + 1))) {
        post("jweb: kro: link refused: %s", sel->s_name);
        return;
    }
    if (t_object *kro = SYM(kro)->s_thing)
        object_method_typed(kro, sel, argc, atoms.data() + 1, nullptr);
}

//==============================================================================
// Actions over the components.

static void jweb_do(WebComponent *c, t_jweb *x);

static void run_action(t_jweb *x, char code)
{
    // The code travels in x->action rather than as an argument because read_for looks at it too,
    // to tell a history step from a fresh load.
    x->action = code;
    // The components are copied out first, so the loop does not depend on the indices of
    // x->components if an action changes that list.
    std::vector<WebComponent *> list;
    kro_int n = linklist_getsize(x->components);
    for (kro_int i = 0; i < n; i++)
        list.push_back(static_cast<WebComponent *>(linklist_getindex(x->components, i)));
    // An action may nest: back or forward calls jweb_read, which runs JWEB_NAVIGATE through this
    // same function and resets x->action. The components left in the outer loop then fall to the
    // default case, so one "back" moves one step even with three views open.
    for (WebComponent *c : list)
        jweb_do(c, x);
    x->action = 0;
}

static void step_history(t_jweb *x, bool back)
{
    // The step moves the box's own history, not that of a web component. x->action still holds the
    // back or forward code during jweb_read, which is how read_for knows to clear push.
    t_symbol *url = back ? jweb_history_back(x) : jweb_history_forward(x);
    jweb_read(x, url);
}

static void jweb_do(WebComponent *c, t_jweb *x)
{
    // Reads x->action afresh for each component instead of taking the code once; run_action relies
    // on that to end a back or forward step early.
    if (!c || !x)
        return;
    switch (x->action) {
    case JWEB_NAVIGATE: c->navigate(x->url); break;
    case JWEB_BACK: step_history(x, true); break;
    case JWEB_FORWARD: step_history(x, false); break;
    case JWEB_RELOAD: c->reload(x->origin); break;
    case JWEB_SHOW: c->makeVisible(); break;
    case JWEB_HIDE: c->makeInvisible(); break;
    // The find codes are run by jweb_findnext and jweb_findprev, which check findtext for null
    // first. Another caller must do the same.
    case JWEB_FINDNEXT: c->searchNext(x->findtext); break;
    case JWEB_FINDPREV: c->searchPrev(x->findtext); break;
    case JWEB_COPY: c->copySelected(); break;
    default: break;
    }
}

// Loads url for the work of origin.
static void read_for(t_jweb *x, t_symbol *url, const t_workorigin *origin)
{
    // Keeps the page being left so that jweb_errorcallback can put it back: going from A to B
    // stores A in prevurl, and a failed load sets url to A again. A null or empty URL leaves the
    // earlier saved page untouched.
    if (url && *url->s_name) {
        // push is 0 when this load comes from a back or forward step and 1 for a fresh one. It
        // must be worked out here, because the navigation below overwrites x->action.
        x->push = (x->action == JWEB_BACK || x->action == JWEB_FORWARD) ? 0 : 1;
        x->prevurl = x->url;
        x->prevtitle = x->title;
        x->prevorigin = x->origin;
    }
    x->url = url;
    x->origin = origin;
    x->title = gensym("");
    // With no component to navigate, the URL and its origin are parked until jweb_patcherview_vis
    // picks them up. A later read replaces them, so the last URL asked for wins; a null URL
    // cancels the wait.
    if (linklist_getsize(x->components) == 0) {
        x->pendingurl = url;
        x->pendingorigin = origin;
        return;
    }
    if (!url)
        return;
    // Navigating runs to the end and leaves the code at 0: the later
    // components of a back or forward step see nothing more to do.
    x->frompatch = 1;
    run_action(x, JWEB_NAVIGATE);
    x->frompatch = 0;
}

// The origin is taken at the moment of the call. Code that loads later on behalf of earlier work
// must go through read_for with the stored origin instead.
void jweb_read(t_jweb *x, t_symbol *url) { read_for(x, url, workorigin_current()); }

static void jweb_read_msg(t_jweb *x, t_symbol *s) { jweb_read(x, s ? s : gensym("")); }

void jweb_readfile(t_jweb *x, t_symbol *name)
{
    // Loads a file by name, or one chosen in the open dialog when the name is missing or empty.
    // Both ways end with a path in chosen, which is turned into a URL and read like one. A
    // cancelled dialog or a failed conversion leaves the current page as it is.
    char chosen[KRO_PATH_MAX] = "";
    if (!name || !*name->s_name) {
        int16_t path = 0;
        t_fourcc type = 0;
        if (open_dialog(chosen, &path, &type, nullptr, 0) != 0)
            return;
        // The dialog gives a file name and a folder id. They are joined into a full path here,
        // because path_tourl takes one string.
        char full[KRO_PATH_MAX];
        if (path_topathname(path, chosen, full) != 0)
            return;
        std::snprintf(chosen, sizeof chosen, "%s", full);
    } else {
        std::snprintf(chosen, sizeof chosen, "%s", name->s_name);
    }
    char url[KRO_PATH_MAX];
    if (!*chosen || path_tourl(chosen, url) != 0)
        return;
    jweb_read(x, gensym(url));
}

// "back", "forward", "reload": inside the global timer region, since the
// scheduler may run in the timer thread.
static void guarded_action(t_jweb *x, char code)
{
    // Enter and exit must stay paired: a return added between them would leave the region held.
    critical_enter(nullptr);
    run_action(x, code);
    critical_exit(nullptr);
}

static void jweb_back(t_jweb *x) { guarded_action(x, JWEB_BACK); }
static void jweb_forward(t_jweb *x) { guarded_action(x, JWEB_FORWARD); }
// The page asked for again: from now on the page of the work that asks.
static void jweb_reload(t_jweb *x)
{
    // The origin must change before the action runs, since jweb_do hands x->origin to the
    // component's reload.
    x->origin = workorigin_current();
    guarded_action(x, JWEB_RELOAD);
}

//==============================================================================
// Callbacks of the bridge.

static void jweb_patcher_title(t_jweb *x)
{
    // Does nothing unless the patcher_title attribute is on. The title goes to the patcher and
    // also to its first view. With the prefix "Docs" and the page title "Intro", both get "Docs:
    // Intro".
    if (!x->patcher_title)
        return;
    t_object *patcher = jbox_get_patcher(as_obj(x));
    if (!patcher)
        return;
    std::string title = x->title->s_name;
    if (*x->patcher_title_prefix->s_name)
        title = std::string(x->patcher_title_prefix->s_name) + ": " + title;
    t_symbol *s = gensym(title.c_str());
    jpatcher_set_title(patcher, s);
    if (t_object *view = jpatcher_get_firstview(patcher))
        object_attr_setsym(view, gensym("title"), s);
}

void jweb_titlecallback(void *p, const char *title)
{
    auto *x = static_cast<t_jweb *>(p);
    // Stored before the outlet fires and before jweb_patcher_title, which builds the window title
    // from x->title.
    x->title = gensym(jweb_utf8(title).c_str());
    t_atom a;
    atom_setsym(&a, x->title);
    outlet_anything(x->outlet, gensym("title"), 1, &a);
    jweb_patcher_title(x);
}

void jweb_resourcecallback(void *p, kro_int total, kro_int completed, kro_int failed)
{
    auto *x = static_cast<t_jweb *>(p);
    // Off by default. When on, the outlet gives total, completed and failed in that order, for
    // example "resource 12 9 1".
    if (!x->res_report)
        return;
    t_atom a[3];
    atom_setlong(a, total);
    atom_setlong(a + 1, completed);
    atom_setlong(a + 2, failed);
    outlet_anything(x->outlet, gensym("resource"), 3, a);
}

void jweb_historycallback(void *p, const char *url)
{
    auto *x = static_cast<t_jweb *>(p);
    std::string text = jweb_utf8(url);
    std::vector<char> buffer(text.begin(), text.end());
    // A text of 10 characters gets 12 bytes: the added "/" can go to index 10 and the terminator
    // to index 11.
    buffer.resize(text.size() + 2, 0);  // room for the "/" the history may add
    jweb_history_add(x, buffer.data(), x->title);
    // Read back from the buffer after jweb_history_add, not from text, so that the box and its
    // history hold the same spelling if a "/" was added.
    x->url = gensym(buffer.data());
    x->origin = workorigin_current();  // the page now shown is that of the work its events run as
    t_atom a;
    atom_setsym(&a, x->url);
    outlet_anything(x->outlet, gensym("url"), 1, &a);
    jbox_redraw(&x->j_box);
}

void jweb_errorcallback(void *p, const char *text)
{
    auto *x = static_cast<t_jweb *>(p);
    // Undoes what read_for did: URL, origin and title return to the page before the failed load.
    // The three belong together, since the origin says whose page the URL is.
    x->url = x->prevurl;
    x->origin = x->prevorigin;
    x->title = x->prevtitle ? x->prevtitle : gensym("");
    jbox_redraw(&x->j_box);
    t_atom a;
    atom_setsym(&a, gensym(jweb_utf8(text).c_str()));
#ifdef _WIN32
    // The browser control reports the navigation's status code: a number.
    char *end = nullptr;
    // The number is used if the whole text is one: "404" gives the long 404, while "404 x" stops
    // early and stays a symbol. end != text rules out a text with no digits.
    const long long status = std::strtoll(text, &end, 10);
    if (end != text && *end == 0)
        atom_setlong(&a, kro_int(status));
#endif
    outlet_anything(x->outlet, gensym("error"), 1, &a);
}

void jweb_krourlcallback(void *p, kro_int kind, const char *text)
{
    jweb_kromessage(static_cast<t_jweb *>(p), kind, jweb_utf8(text).c_str());
}

//==============================================================================
// Views.

static WebComponent *component_of(t_jweb *x, t_object *view)
{
    if (!view)
        return nullptr;
    // The view is asked first, because a view that keeps contained components has its own answer
    // for this box. The result can be null, and callers test for it.
    if (auto *c = static_cast<WebComponent *>(object_method(view, SYM(getcontainedcomponent), x)))
        return c;
    // A view that keeps no contained components: the box's own list knows it.
    for (kro_int i = 0, n = x->components ? linklist_getsize(x->components) : 0; i < n; i++) {
        auto *c = static_cast<WebComponent *>(linklist_getindex(x->components, i));
        if (c && c->getView() == view)
            return c;
    }
    return nullptr;
}

// A null view counts as unlocked, which leads to the placeholder rather than the page.
static bool view_locked(t_object *view) { return view && patcherview_get_locked(view); }

static void place(t_jweb *x, WebComponent *c, t_object *view)
{
    // The page shows while the view is locked and the box is not hidden. This runs for a new view,
    // for a lock change and whenever the box moves on screen.
    c->setShown(view_locked(view) && !x->j_box.hidden);
    c->boxScreenRectChanged();
}

// The pending URL, for the work that asked for it.
static void deferred_read(t_jweb *x, t_symbol *, kro_int argc, t_atom *argv)
{
    // Uses pendingorigin and not the current origin: this runs from the scheduler, when the work
    // that asked for the page is over. That is why it calls read_for and not jweb_read.
    read_for(x, argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : nullptr, x->pendingorigin);
}

static void jweb_patcherview_vis(t_jweb *x, t_object *view)
{
    if (x->pendingurl) {
        t_atom a;
        atom_setsym(&a, x->pendingurl);
        schedule_defer(x, as_method(deferred_read), kPendingDelayMs, nullptr, 1, &a);
        // Cleared as soon as the load is scheduled. This function runs both from
        // jweb_newpatcherview and for the patcherview_vis message, and without the reset one URL
        // would be loaded twice.
        x->pendingurl = nullptr;
    }
    if (x->enablefind && view) {
        // Links box and view both ways: the view sends its find messages to the box, and the box
        // asks the view for the text. The view that became visible last takes over.
        // jweb_freepatcherview and jweb_free undo the link.
        object_attr_setobj(view, SYM(findmaster), x);
        x->findmaster = view;
    }
}

static void jweb_newpatcherview(t_jweb *x, t_object *view)
{
    // The web component follows the component the view shows in.
    juce::Component *host = nullptr;
    // Passes the address of host for the view to fill in; host stays null if the view does not
    // answer.
    object_method(view, SYM(getcomponent), &host);
    auto *c = new WebComponent(x, view, host);
    object_method(view, SYM(setcontainedcomponent), x, c);
    // A component without a parent means that the view did not take it.
    if (!c->getParentComponent()) {
        // A view that keeps no contained components: the view of this box
        // holds it, and deletes it with itself.
        void *boxview = nullptr;
        object_method(view, gensym("boxcomponent"), x, &boxview);
        if (boxview)
            static_cast<juce::Component *>(boxview)->addChildComponent(c);
    }
    // The list refers to the component but does not own it; the view side deletes it. Its order is
    // the order in which views were made, which decides what first_component returns.
    linklist_append(x->components, c);
    place(x, c, view);
    jweb_patcherview_vis(x, view);
}

static void jweb_freepatcherview(t_jweb *x, t_object *view)
{
    // Takes the component out of the list without deleting it. Afterwards actions no longer reach
    // it, and when it was the last one, reads wait as pending again.
    if (WebComponent *c = component_of(x, view))
        linklist_chuckobject(x->components, c);
    // Must be dropped with the view; jweb_findtextchanged would otherwise call a view that is
    // gone.
    if (view == x->findmaster)
        x->findmaster = nullptr;
}

static void jweb_patcherview_invis(t_jweb *, t_object *) {}

static void jweb_viewchanged(t_jweb *x, t_object *view)
{
    if (WebComponent *c = component_of(x, view))
        place(x, c, view);
}

//==============================================================================
// Painting.

void jweb_paintinfo(t_jweb *x, t_jgraphics *g, double width, double height)
{
    t_jrgba fill;
    set_jrgba_from_palette_index(21, &fill);
    jgraphics_set_source_jrgba(g, &fill);
    // Inset by 1 on each side, so a box 320 wide gets a fill 318 wide.
    jgraphics_rectangle(g, 1, 1, width - 2, height - 2);
    jgraphics_fill(g);
    t_symbol *fontname = preferences_getsym(gensym("system_fontname"));
    // Falls back to Arial when the preference is missing or empty. The font and the layout are
    // made for each call and must both be destroyed at the end.
    t_jfont *font = jfont_create(fontname && *fontname->s_name ? fontname->s_name : "Arial", 0, 0, 10);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &fill);
    const char *url = x->url && *x->url->s_name ? x->url->s_name : "jweb";
    jtextlayout_set(layout, url, font, 0, 10, width, 20, 0x24, 3);
    jtextlayout_draw(layout, g);
    jtextlayout_set(layout, x->title ? x->title->s_name : "", font, 0, 20, width, 30, 0x24, 3);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

static void jweb_paint(t_jweb *x, t_object *view)
{
    WebComponent *c = component_of(x, view);
    // With a component, a locked view and a working web view, the page itself is the picture and
    // nothing is drawn here. Otherwise control falls through to the placeholder.
    if (c && view_locked(view) && c->hasWebView()) {
        if (x->j_box.hidden || c->isShown())
            return;
        // Reached when the page should show but does not yet, for instance after the box was
        // hidden. It is navigated if the URL has changed since the last time this branch did so,
        // then reloaded.
        c->makeVisible();
        if (x->url != x->lastnavigated) {
            c->navigate(x->url);
            x->lastnavigated = x->url;
        }
        c->reload();
        return;
    }
    // The component must go out of sight before the placeholder is drawn, or it would cover it.
    if (c && c->isShown())
        c->makeInvisible();
    t_rect r{};
    jbox_get_rect_for_view(as_obj(x), view, &r);
    if (t_jgraphics *g = patcherview_get_jgraphics(view))
        jweb_paintinfo(x, g, r.width, r.height);
}

static void jweb_getdrawparams(t_jweb *, t_object *, t_jboxdrawparams *p)
{
    p->inletheight = p->outletheight = 3;
    p->inletoffset = p->outletoffset = 0;
    p->cornersize = 0;
    p->bordersize = 0;
    // Zero alpha makes border and fill fully transparent, so the frame does not paint over the
    // page or the placeholder.
    p->bordercolor.alpha = 0;
    p->fillcolor.alpha = 0;
}

static void jweb_notify(t_jweb *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    (void)s;
    (void)sender;
    // The box is attached to itself in jweb_new, so changes of its own attributes arrive here.
    // Messages other than attr_modified, and attributes other than hidden, are ignored.
    if (msg != SYM(attr_modified) || !data)
        return;
    auto *name = static_cast<t_symbol *>(object_method(data, SYM(getname)));
    if (name != SYM(hidden))
        return;
    // Handles hiding alone. When the box is shown again, jweb_paint finds the component not shown
    // and makes it visible.
    if (x->j_box.hidden && linklist_getsize(x->components) > 0)
        run_action(x, JWEB_HIDE);
}

//==============================================================================
// Find.

static void jweb_showfind(t_jweb *x, kro_int *out)
{
    *out = x->enablefind ? 1 : 0;
    // Opening the find bar forgets the last search text, so next and previous do nothing until
    // jweb_findtextchanged stores a new one.
    sysmem_freeptr(x->findtext);
    x->findtext = nullptr;
}

static void jweb_findtextchanged(t_jweb *x)
{
    if (!x->findmaster)
        return;
    auto *text = static_cast<const char *>(object_method(x->findmaster, SYM(getfindtext)));
    if (!text)
        return;
    // The box keeps its own copy, since the returned text belongs to the view. If the allocation
    // fails, findtext is null and the find commands do nothing. "abc" takes 4 bytes with its
    // terminator.
    sysmem_freeptr(x->findtext);
    size_t n = std::strlen(text) + 1;
    x->findtext = static_cast<char *>(sysmem_newptr(kro_int(n)));
    if (x->findtext)
        std::memcpy(x->findtext, text, n);
}

static void jweb_findnext(t_jweb *x)
{
    // The search runs in the components of all open views, not just the one whose find bar was
    // used.
    if (x->findtext)
        run_action(x, JWEB_FINDNEXT);
}

static void jweb_findprev(t_jweb *x)
{
    if (x->findtext)
        run_action(x, JWEB_FINDPREV);
}

static void jweb_finddone(t_jweb *x)
{
    if (x->findmaster)
        object_method(x->findmaster, gensym("finddoneclicked"));
}

static kro_int jweb_answer0(t_jweb *) { return 0; }
static kro_int jweb_answer1(t_jweb *) { return 1; }

//==============================================================================
// Editing through the first component.

static WebComponent *first_component(t_jweb *x)
{
    // Editing commands go to the component of the oldest view still open. It is null when the box
    // has no view; the can... answers are then 0 and the commands do nothing.
    return static_cast<WebComponent *>(linklist_getindex(x->components, 0));
}

static void jweb_cancut(t_jweb *x, kro_int *out) { *out = first_component(x) ? first_component(x)->canCut() : 0; }
static void jweb_cancopy(t_jweb *x, kro_int *out) { *out = first_component(x) ? first_component(x)->canCopy() : 0; }
static void jweb_canpaste(t_jweb *x, kro_int *out) { *out = first_component(x) ? first_component(x)->canPaste() : 0; }
static void jweb_canselectall(t_jweb *x, kro_int *out)
{
    *out = first_component(x) ? first_component(x)->canSelectAll() : 0;
}
static void jweb_bcut(t_jweb *x) { if (auto *c = first_component(x)) c->cut(); }
static void jweb_bcopy(t_jweb *x) { if (auto *c = first_component(x)) c->copy(); }
static void jweb_bpaste(t_jweb *x) { if (auto *c = first_component(x)) c->paste(); }
static void jweb_selectall(t_jweb *x) { if (auto *c = first_component(x)) c->selectAll(); }

//==============================================================================
// Drag and drop.

static kro_int jweb_dropfiles(t_jweb *x, t_object *, t_pt, kro_int count, t_atom *atoms)
{
    // Takes exactly one file, given as a symbol. The 1 returned below says that the drop was
    // accepted, not that a page was loaded.
    if (count != 1 || !atoms || atoms[0].a_type != A_SYM)
        return 0;
    jweb_readfile(x, atoms[0].a_w.w_sym);
    return 1;
}

// Any drag but documents, classes, prototypes and clippings: one action
// that loads the item.
static kro_int jweb_acceptsdrag(t_jweb *x, t_object *drag, t_object *)
{
    if (!drag)
        return 0;
    static const char *const refused[] = {"patcher", "helpfile", "object", "prototype", "clipping"};
    for (const char *r : refused)
        if (jdrag_matchdragrole(drag, gensym(r), 1))
            return 0;
    const std::string text = std::string("Load ") + jdrag_getitemstring(drag, 0, 0, 0) + " in web browser";
    // The message name given here must match the "drag_drag" row in jweb_initclass, whose handler
    // does the load.
    jdrag_add(drag, reinterpret_cast<t_object *>(x), gensym("drag_drag"), text.c_str(), nullptr);
    return 1;
}

// Loads the item, a tutorial or vignette page by its document name.
static void jweb_drag_drag(t_jweb *x, t_object *drag, kro_int index, t_object *)
{
    // A tutorial item named "intro" becomes "intro.krotut.xml", a vignette "intro.krovig.xml";
    // other items keep their name.
    std::string name = jdrag_getitemstring(drag, index, 0, 0);
    if (jdrag_matchdragrole(drag, gensym("tutorial"), 1))
        name += ".krotut.xml";
    else if (jdrag_matchdragrole(drag, gensym("vignette"), 1))
        name += ".krovig.xml";
    // An empty name must stop here, because jweb_readfile would take it as a request for the open
    // dialog.
    if (!name.empty())
        jweb_readfile(x, gensym(name.c_str()));
}

//==============================================================================
// Attributes.

static kro_int jweb_attr_seturl(t_jweb *x, t_object *, kro_int argc, t_atom *argv)
{
    // Something other than a symbol, or an empty one, leaves the page unchanged. Storing goes
    // through jweb_read, so setting the attribute also loads the page, or makes it pending while
    // the box has no view.
    t_symbol *s = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : nullptr;
    if (s && *s->s_name)
        jweb_read(x, s);
    return 0;
}

static kro_int jweb_attr_scrollbars(t_jweb *x, t_object *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return 0;
    // The field is set before the loop, since applyScrollbars takes no argument and has to find
    // the setting in the box.
    x->scrollbars = atom_getlong(argv) != 0;
    kro_int n = linklist_getsize(x->components);
    for (kro_int i = 0; i < n; i++)
        static_cast<WebComponent *>(linklist_getindex(x->components, i))->applyScrollbars();
    return 0;
}

static void visible_canvas(t_object *view, t_rect *v)
{
    *v = t_rect{};
    if (view)
        object_method(view, SYM(getvisiblecanvasrect), v);
}

static kro_int jweb_attr_autosize(t_jweb *x, t_object *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return 0;
    // Turning autosize on records how far the box ends from the right and bottom edges of the
    // canvas; jweb_resizehack keeps these margins later. Turning it off leaves them as they were.
    x->autosize = atom_getlong(argv) != 0;
    if (!x->autosize)
        return 0;
    kro_int n = linklist_getsize(x->components);
    for (kro_int i = 0; i < n; i++) {
        t_object *view = static_cast<WebComponent *>(linklist_getindex(x->components, i))->getView();
        t_rect box{}, v{};
        jbox_get_rect_for_view(as_obj(x), view, &box);
        visible_canvas(view, &v);
        // A canvas 800 wide with the box at x 20 and 600 wide gives a margin of 180. There is one
        // pair of margins per box, so with several views the last in the list decides.
        x->widthmargin = v.width - (box.x + box.width);
        x->heightmargin = v.height - (box.y + box.height);
    }
    return 0;
}

void jweb_resizehack(t_jweb *x, t_object *view)
{
    t_rect box{}, v{};
    jbox_get_rect_for_view(as_obj(x), view, &box);
    visible_canvas(view, &v);
    // Without autosize the box keeps its size and just the web component is fitted to the visible
    // canvas.
    if (!x->autosize) {
        if (WebComponent *c = component_of(x, view))
            c->fitToCanvas(box, v);
        return;
    }
    // The reverse of the margin sum: with x 20 and margin 180, a canvas 1000 wide gives a width of
    // 800. One 250 wide would give 50, so the floor of 80 applies; the height has a floor of 60.
    box.width = std::max(v.width - box.x - x->widthmargin, 80.0);
    box.height = std::max(v.height - box.y - x->heightmargin, 60.0);
    jbox_set_rect_for_view(as_obj(x), view, &box);
}

// One attribute with its attribute-attributes.
struct attr_row {
    const char *name;
    t_symbol *type;
    // The byte offset in t_jweb where the value is stored. Type and offset go together: a field
    // whose type changes in the struct needs its row changed too.
    size_t offset;
    // Null hands attr_offset_new no setter. A setter given here has to store the value itself, as
    // those for autosize and scrollbars do.
    method set;
    const char *category;  // null: none
    const char *style;     // null: none; "invisible" hides the attribute
    const char *label;     // null: none
    const char *dflt;      // null: none
    bool save;
};

static void add_attribute(t_class *c, const attr_row &r)
{
    // The attribute must be in the class first, because the calls below refer to it by name.
    class_addattr(c, attr_offset_new(r.name, r.type, 0, nullptr, r.set, kro_int(r.offset)));
    if (r.category)
        class_attr_addattr_parse(c, r.name, "category", SYM(symbol), 0, r.category);
    // "invisible" is written in the style column but becomes a property of its own, so such a row
    // has no style.
    if (r.style && std::strcmp(r.style, "invisible") == 0)
        class_attr_addattr_parse(c, r.name, "invisible", SYM(long), 0, "1");
    else if (r.style)
        class_attr_addattr_parse(c, r.name, "style", SYM(symbol), 0, r.style);
    if (r.label)
        class_attr_addattr_parse(c, r.name, "label", SYM(symbol), 0, r.label);
    if (r.dflt)
        class_attr_addattr_parse(c, r.name, "default", SYM(atom), 0, r.dflt);
    if (r.save)
        class_attr_addattr_parse(c, r.name, "save", SYM(long), 0, "1");
}

static void add_attributes(t_class *c)
{
    const attr_row rows[] = {
        {"autosize", SYM(char), offsetof(t_jweb, autosize), as_method(jweb_attr_autosize), "Appearance", "onoff",
         "Autosize to Containing View", "0", true},
        {"scrollbars", SYM(char), offsetof(t_jweb, scrollbars), as_method(jweb_attr_scrollbars), "Appearance",
         "onoff", "Enable Scrollbars", "0", true},
        {"patcher_title", SYM(char), offsetof(t_jweb, patcher_title), nullptr, "Appearance", "invisible", nullptr,
         nullptr, false},
        {"patcher_title_prefix", SYM(symbol), offsetof(t_jweb, patcher_title_prefix), nullptr, "Appearance",
         "invisible", nullptr, nullptr, false},
        {"res_report", SYM(char), offsetof(t_jweb, res_report), nullptr, nullptr, "onoff", "Report Resource Loading",
         "0", true},
        {"enablefind", SYM(char), offsetof(t_jweb, enablefind), nullptr, nullptr, "invisible", nullptr, nullptr, false},
        {"url", SYM(symbol), offsetof(t_jweb, url), as_method(jweb_attr_seturl), nullptr, nullptr, "Current URL",
         nullptr, true},
    };
    for (const attr_row &r : rows)
        add_attribute(c, r);
    class_attr_addattr_parse(c, "ignoreclick", "invisible", SYM(long), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", SYM(atom), 0, "0. 0. 320. 240.");
}

//==============================================================================
// Life cycle.

static void *jweb_new(t_symbol *, kro_int argc, t_atom *argv)
{
    // The box is built from a dictionary alone; a call without one makes nothing.
    t_dictionary *d = box_dictionaryarg(argc, argv);
    if (!d)
        return nullptr;
    auto *x = static_cast<t_jweb *>(object_alloc(s_jweb_class));
    if (!x)
        return nullptr;
    // Symbols that other code reads without a null test are set here. lastnavigated starts as
    // null, so it differs from this URL and the first locked paint navigates.
    x->url = gensym("");
    x->lastnavigated = nullptr;
    x->title = gensym("");
    // The list must exist before attributes are applied: the url setter ends in read_for, which
    // asks for its size.
    x->components = linklist_new();
    kro_int err = jbox_new(&x->j_box, JWEB_NEW_FLAGS, argc, argv);
    x->j_box.object = as_obj(x);
    x->outlet = outlet_new(x, nullptr);
    x->push = 1;
    x->patcher_title_prefix = gensym("");
    x->prevurl = nullptr;
    x->prevtitle = gensym("");
    if (!WebComponent::canShowPages() && !s_told_nodisplay) {
        s_told_nodisplay = true;
        post("jweb: no web view without a display");
    }
    // Registers the box as a listener to itself; jweb_notify depends on this to learn that hidden
    // has changed.
    object_attach_byptr_register(x, x, SYM(box));
    // Runs after the fields have their starting values, because the setters change them: a stored
    // URL sets url, prevurl and pendingurl, and a later default would wipe them out.
    attr_dictionary_process(x, d);
    if (err == 0)
        jbox_ready(&x->j_box);
    return x;
}

static void jweb_free(t_jweb *x)
{
    // Undoes the attachment made in jweb_new first, before the parts that jweb_notify uses are
    // taken down.
    object_detach_byptr(x, x);
    if (x->components) {
        // The components belong to the views and may outlive the box, so they are told to drop
        // their pointer to it before the list goes.
        for (kro_int i = 0, n = linklist_getsize(x->components); i < n; i++)
            static_cast<WebComponent *>(linklist_getindex(x->components, i))->forgetBox();
        // Discards the list but not the components in it.
        linklist_chuck(x->components);
        x->components = nullptr;
    }
    jweb_history_free(x);
    // The view would otherwise go on sending find messages to a freed box.
    if (x->findmaster)
        object_attr_setobj(x->findmaster, SYM(findmaster), nullptr);
    sysmem_freeptr(x->findtext);
    x->findtext = nullptr;
    // Last, since the steps above still use the box as an object.
    jbox_free(&x->j_box);
}

// Messages of the class: name, handler, argument type (A_CANT: code only).
struct msg_row {
    const char *name;
    method fn;
    kro_int type;
};

void jweb_initclass(void)
{
    if (s_jweb_class)
        return;
    t_class *c = class_new("jweb", as_method(jweb_new), as_method(jweb_free), kro_int(sizeof(t_jweb)), nullptr,
                           A_GIMME, 0);
    // Makes creation pass a dictionary, which jweb_new requires.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_TEXTFIELD | JBOX_CLASS_COLOR);
    const msg_row rows[] = {
        {"read", as_method(jweb_read_msg), A_DEFSYM},
        {"readfile", as_method(jweb_readfile), A_DEFSYM},
        {"back", as_method(jweb_back), A_NOTHING},
        {"forward", as_method(jweb_forward), A_NOTHING},
        {"reload", as_method(jweb_reload), A_NOTHING},
        {"gethistory", as_method(jweb_history_get), A_NOTHING},
        {"writehistory", as_method(jweb_history_write), A_GIMME},
        {"canback", as_method(jweb_history_canback), A_CANT},
        {"canforward", as_method(jweb_history_canforward), A_CANT},
        {"cancut", as_method(jweb_cancut), A_CANT},
        {"cancopy", as_method(jweb_cancopy), A_CANT},
        {"canpaste", as_method(jweb_canpaste), A_CANT},
        {"canselectall", as_method(jweb_canselectall), A_CANT},
        {"bcut", as_method(jweb_bcut), A_CANT},
        {"bcopy", as_method(jweb_bcopy), A_CANT},
        {"bpaste", as_method(jweb_bpaste), A_CANT},
        {"selectall", as_method(jweb_selectall), A_CANT},
        {"showfind", as_method(jweb_showfind), A_CANT},
        {"findnextclicked", as_method(jweb_findnext), A_CANT},
        {"findreturnkeypressed", as_method(jweb_findnext), A_CANT},
        {"findprevclicked", as_method(jweb_findprev), A_CANT},
        {"findtextchanged", as_method(jweb_findtextchanged), A_CANT},
        {"finddoneclicked", as_method(jweb_finddone), A_CANT},
        {"find_enableselectall", as_method(jweb_answer0), A_CANT},
        {"newpatcherview", as_method(jweb_newpatcherview), A_CANT},
        {"freepatcherview", as_method(jweb_freepatcherview), A_CANT},
        {"patcherview_vis", as_method(jweb_patcherview_vis), A_CANT},
        {"patcherview_invis", as_method(jweb_patcherview_invis), A_CANT},
        {"patcherview_notify_locked", as_method(jweb_viewchanged), A_CANT},
        {"boxscreenrectchanged", as_method(jweb_viewchanged), A_CANT},
        {"paint", as_method(jweb_paint), A_CANT},
        {"getdrawparams", as_method(jweb_getdrawparams), A_CANT},
        {"notify", as_method(jweb_notify), A_CANT},
        {"candropfiles", as_method(jweb_answer1), A_CANT},
        {"dropfiles", as_method(jweb_dropfiles), A_CANT},
        {"acceptsdrag_locked", as_method(jweb_acceptsdrag), A_CANT},
        {"acceptsdrag_unlocked", as_method(jweb_acceptsdrag), A_CANT},
        {"drag_drag", as_method(jweb_drag_drag), A_CANT},
    };
    for (const msg_row &r : rows)
        class_addmethod(c, r.fn, r.name, r.type, 0);
    add_attributes(c);
    class_register(SYM(box), c);
    jweb_history_init();
    // Set at the end, so a non-null pointer means the class is complete; the test at the top uses
    // it to make a second call do nothing.
    s_jweb_class = c;
}
