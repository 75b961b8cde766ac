// jed.cpp - the text editor window "jed" (see jed.h): the object, its
// window content, files in and out, its commands and find.
//
// Invariants: s_jed_open holds every jed made and not yet freed, oldest
// first; a jed's frame (and the editor and find bar in it) lives exactly as
// long as the jed, and its window object is freed with it. Main thread only.
#include "reference/jed.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/clipboard.h"
#include "editor/findcomponent.h"
#include "graphics/fontfamily.h"
#include "kro/alerts.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/binbuf.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/filedialog.h"
#include "kro/fileformat.h"
#include "kro/fontpanel.h"
#include "kro/jgraphics.h"
#include "kro/jwind.h"
#include "kro/kutils.h"
#include "kro/locatefile.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/patchertext.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "reference/jedwindow.h"
#include "kernel/symname.h"
#include "files/autoopened.h"
#include "files/path_internal.h"
#include "kernel/binbuf_internal.h"
#include "kernel/fileformat_internal.h"
#include "shell/jwind_internal.h"
#include "reference/fontpanel_internal.h"
#include "shell/alerts_internal.h"
#include "obex/patchertext_internal.h"
#include "kernel/sysfile_internal.h"

using kro_native::as_method;

namespace {

// Keeps text editor windows as objects that an optional owner can steer: many operations first
// look for an owner's method of a fixed name and fall back to the jed's own behaviour. Text comes
// in through jed_settext and jed_inserttext, which make it UTF-8, and goes out through text_of;
// both use the editor, or the plain string when there is no toolkit. Edits set the dirty flag and
// a successful jed_saveto clears it. jed_new builds content before window, and jed_free takes them
// down in the opposite order. The font applied last becomes the default for new editors.
struct t_jed {
    t_object j_ob;              // header
    t_object *owner;            // may be null; not owned
    t_object *wind;             // the "jwind"; owned
    JedFrameComponent *frame;   // the window content; owned
    JedTextEditor *editor;      // inside the frame
    t_symbol *filename;         // "filename"; the empty symbol when none
    t_symbol *title;            // "title"
    int16_t path;               // the file's path id, 0 when none
    double rect[4];             // kept while no window takes it
    char dirty;                 // "dirty"
    char visible;               // "visible" and "listwindow": 255 shown, 0 hidden
    char scratch;               // "scratch": close without asking
    t_symbol *fontname;
    // Unscaled; jed_setfont multiplies it by the global font scale only when it builds the font.
    double fontsize;
    kro_int fontface;           // 0 plain, 1 bold, 2 italic, 3 both
    std::string *gettext;       // the text last handed out by "gettext"; owned
    std::string *plain;         // the text while there is no toolkit (no editor); owned
};

t_class *s_jed_class = nullptr;      // made once; never freed
std::vector<t_object *> s_jed_open;  // open editors, oldest first
t_symbol *s_fontname = nullptr;      // "jed_fontname"
double s_fontsize = 12;              // "jed_fontsize"

t_jed *jed_of(t_object *x) { return reinterpret_cast<t_jed *>(x); }
t_symbol *empty() { return _common_symbols->s_empty; }

// The owner's method of that name, or null.
method owner_method(t_jed *x, const char *name)
{
    if (!x->owner)
        return nullptr;
    // The lookup can answer method_false instead of null for a name the owner does not have. Both
    // become null here, so callers need to test the pointer only.
    method m = object_getmethod(x->owner, sym(name));
    return m && m != as_method(&method_false) ? m : nullptr;
}

juce::String text_of(t_jed *x)
{
    return x->editor ? x->editor->getText() : juce::String::fromUTF8(x->plain->c_str(), int(x->plain->size()));
}

//==============================================================================
// Text in.

// text as UTF-8: converted from encoding, or detected when encoding is null.
bool to_utf8(const char *text, t_symbol *encoding, bool detect, std::string &out)
{
    const kro_int len = kro_int(std::strlen(text));
    // Without a named encoding, bytes that are not valid UTF-8 are taken as Mac Roman when
    // detection is on. For example, a lone byte 0x8E cannot start a UTF-8 character, so it is read
    // as an accented e. With detection off the text is taken as UTF-8 unchecked.
    if (!encoding)
        encoding = detect && !charset_isvalidutf8(text, len, nullptr) ? sym("macroman") : sym("utf-8");
    // UTF-8 is copied as it is, and empty text needs no conversion whatever encoding was named.
    if (encoding == sym("utf-8") || len == 0) {
        out.assign(text, size_t(len));
        return true;
    }
    char *converted = nullptr;
    kro_int n = 0;
    if (charset_convert(encoding, sym("utf-8"), text, len, &converted, &n) != 0 || !converted)
        return false;
    // The length is taken up to the first zero byte. The converted buffer belongs to this
    // function, so it is freed once copied.
    out.assign(converted, std::strlen(converted));
    sysmem_freeptr(converted);
    return true;
}

}  // namespace

// Replaces the whole text and answers -1, with the old text untouched, when an argument is null or
// the conversion fails. This counts as loading, not editing: replaceAll sends no change notice and
// empties the undo history, and the plain branch leaves the dirty flag alone too.
kro_int jed_settext(t_object *o, const char *text, t_symbol *encoding)
{
    t_jed *x = jed_of(o);
    std::string utf8;
    if (!x || !text || !to_utf8(text, encoding, true, utf8))
        return -1;
    if (x->editor)
        x->editor->replaceAll(juce::String::fromUTF8(utf8.c_str(), int(utf8.size())));
    else
        *x->plain = utf8;
    return 0;
}

// Inserts at the caret, replacing a selection, or appends when there is no editor. Unlike
// jed_settext it does not detect the encoding: null means UTF-8.
kro_int jed_inserttext(t_object *o, const char *text, t_symbol *encoding)
{
    t_jed *x = jed_of(o);
    std::string utf8;
    if (!x || !text || !to_utf8(text, encoding, false, utf8))
        return -1;
    if (x->editor) {
        x->editor->insertTextAtCaret(juce::String::fromUTF8(utf8.c_str(), int(utf8.size())));
    } else {
        x->plain->append(utf8);
        // With an editor the change listener marks the jed dirty; the plain string has no
        // listener, so it is done here.
        object_attr_setchar(x, _common_symbols->s_dirty, 1);
    }
    return 0;
}

namespace {

//==============================================================================
// Showing, naming, the font.

void jed_vis(t_jed *x)
{
    if (x->wind)
        object_method(x->wind, _common_symbols->s_vis);
    // Where char is signed this reads back as -1, so test the field for non-zero, as jed_invis
    // does, and not for 255.
    x->visible = char(255);
    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (x->editor && x->editor->isShowing())
        x->editor->grabKeyboardFocus();
}

void jed_invis(t_jed *x)
{
    // Hiding twice does nothing, which lets jed_free call this without checking first.
    if (!x->visible)
        return;
    if (x->wind)
        object_method(x->wind, sym("invis"));
    x->visible = 0;
}

void jed_filename(t_jed *x, const char *name, kro_int path)
{
    // A null name becomes the empty symbol, which the rest of the code reads as "no file".
    x->filename = sym(name ? name : "");
    x->path = int16_t(path);
    // Naming the file also renames the window: a title set earlier is replaced by the file name.
    object_attr_setsym(x, _common_symbols->s_title, x->filename);
}

void jed_setfont(t_jed *x)
{
    // Without an editor the shared default font is left unchanged as well.
    if (!x->editor)
        return;
    // The face is a pair of bits, so 3 gives bold and italic together. The size is scaled here: 12
    // at a font scale of 1.25 is drawn at 15.
    juce::Font font(fontfamily_resolve(juce::String::fromUTF8(x->fontname ? x->fontname->s_name : "")),
                    float(x->fontsize * jgraphics_getfontscale()),
                    ((x->fontface & 1) ? juce::Font::bold : 0) | ((x->fontface & 2) ? juce::Font::italic : 0));
    x->editor->applyFontToAllText(font);
    // From here on new editors, and the two font preferences, use this font. The unscaled size is
    // stored, or the scale would be applied twice in the next editor.
    s_fontname = x->fontname;
    s_fontsize = x->fontsize;
}

void jed_fontinfochanged(t_jed *x)
{
    t_symbol *name = nullptr;
    double size = 0;
    char face = 0;
    // The locals start out empty so that a missing name or size keeps the jed's current one. The
    // face is taken over in any case, because 0 is a proper value there and means plain.
    fontpanel_clientwindow_getfontinfo(&x->j_ob, &name, &size, &face);
    if (name && *name->s_name)
        x->fontname = name;
    if (size > 0)
        x->fontsize = size;
    x->fontface = face;
    jed_setfont(x);
}

//==============================================================================
// Saving and closing.

kro_int jed_saveto(t_jed *x, const char *name, kro_int pathword)
{
    // The path id arrives as a full word because this runs as a message; ids are 16 bits wide.
    const int16_t path = int16_t(pathword);
    if (!name)
        return -1;
    const std::string utf8 = text_of(x).toStdString();
    // One byte more than the text, so that the owner's "edsave" gets a terminated string while the
    // size passed to it leaves the zero out. For "abc" the handle has 4 bytes and the size is 3.
    t_handle h = sysmem_newhandle(kro_int(utf8.size()) + 1);
    if (!h) {
        error("%s: error allocating memory to write file", name);
        return -1;
    }
    std::memcpy(*h, utf8.c_str(), utf8.size() + 1);
    kro_int err = 0;
    bool saved = false;
    // A non-zero answer from the owner's "edsave" means that it stored the text itself, and then
    // no file is written here. Zero, or no such method, leads to the ordinary file.
    if (method edsave = owner_method(x, "edsave"))
        saved = kro_native::fn_cast<kro_word (*)(t_object *, t_handle, kro_int, const char *, kro_int)>(edsave)(
                    x->owner, h, kro_int(utf8.size()), name, path) != 0;
    if (!saved) {
        t_filehandle f = nullptr;
        if ((err = path_createsysfile(name, path, KRO_FOURCC('T', 'E', 'X', 'T'), &f)) != 0) {
            error("%s: error %d creating file", name, int(err));
        } else {
            sysmem_resizehandle(h, kro_int(utf8.size()));  // the zero is not written
            if ((err = sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_NATIVE)) != 0)
                error("%s: error %d writing file (%s)", name, int(err), sysfile_errortext(err));
            sysfile_close(f);
        }
    }
    // The handle stays ours throughout, also after the owner has seen it, so an owner that wants
    // to keep the text has to copy it.
    sysmem_freehandle(h);
    // A failed save keeps the old name and the changes, so closing still asks.
    if (err)
        return err;
    // Reached after either kind of save, since err is still 0 when the owner did the saving. The
    // jed takes on the new name and path, so "save as" moves the window to the new file.
    jed_filename(x, name, path);
    object_attr_setchar(x, _common_symbols->s_dirty, 0);
    return 0;
}

// Puts the jed's own answer into *result first and then lets the owner change it or fill in the
// prompt. An owner's "okclose" that leaves *result alone therefore keeps the default: 3 for a
// scratch editor, 0 for others.
void jed_okclose(t_jed *x, char *prompt, int16_t *result)
{
    if (!result)
        return;
    *result = x->scratch ? 3 : 0;
    if (method m = owner_method(x, "okclose"))
        kro_native::fn_cast<void (*)(t_object *, char *, int16_t *)>(m)(x->owner, prompt, result);
}

// Frees the jed, which runs jed_free; x must not be used after this.
void jed_close(t_jed *x) { object_free(x); }

// Sends the close to the window instead of freeing the jed directly as jed_close does. Without a
// window nothing happens.
void jed_wclose(t_jed *x)
{
    if (x->wind)
        object_method(x->wind, _common_symbols->s_close);
}

void jed_getwind(t_jed *x, t_object **out)
{
    if (out)
        *out = x->wind;
}

void jed_getcomponent(t_jed *x, juce::Component **out)
{
    if (out)
        *out = x->frame;
}

void jed_gettypelist(t_jed *x, int16_t *count, t_fourcc **types)
{
    if (!count || !types)
        return;
    // The owner's list replaces the default completely. The default is one newly allocated entry
    // for plain text; if that allocation fails the count is 0 and *types is null.
    if (method m = owner_method(x, "gettypelist")) {
        kro_native::fn_cast<void (*)(t_jed *, int16_t *, t_fourcc **)>(m)(x, count, types);
        return;
    }
    *types = static_cast<t_fourcc *>(sysmem_newptr(kro_int(sizeof(t_fourcc))));
    *count = *types ? 1 : 0;
    if (*types)
        **types = KRO_FOURCC('T', 'E', 'X', 'T');
}

void jed_getdefext(t_jed *x, char *ext)
{
    if (!ext)
        return;
    if (method m = owner_method(x, "getdefext")) {
        kro_native::fn_cast<void (*)(t_jed *, char *)>(m)(x, ext);
        return;
    }
    // The caller's buffer needs room for at least five bytes: the four characters and the zero.
    std::strcpy(ext, ".txt");
}

void jed_getdeftype(t_jed *x, kro_int *type)
{
    if (!type)
        return;
    if (method m = owner_method(x, "getdeftype")) {
        kro_native::fn_cast<void (*)(t_jed *, kro_int *)>(m)(x, type);
        return;
    }
    *type = kro_int(KRO_FOURCC('T', 'E', 'X', 'T'));
}

const char *jed_gettextmethod(t_jed *x)
{
    *x->gettext = text_of(x).toStdString();
    // Points into the string kept in the jed, so it holds until the next "gettext" or until the
    // jed is freed.
    return x->gettext->c_str();
}

// Message form of jed_settext. It answers null either way, so a caller that must know about a
// failed conversion has to use the function.
void *jed_settextmethod(t_jed *x, const char *text, t_symbol *encoding)
{
    jed_settext(&x->j_ob, text, encoding);
    return nullptr;
}

void *jed_inserttextmethod(t_jed *x, const char *text, t_symbol *encoding)
{
    jed_inserttext(&x->j_ob, text, encoding);
    return nullptr;
}

//==============================================================================
// Find.

// What the find bar asks for; empty without a find bar or an editor.
juce::String find_text(t_jed *x)
{
    FindComponent *bar = x->frame ? x->frame->getFindComponent() : nullptr;
    return bar && x->editor ? bar->getFindText() : juce::String();
}

void find_next(t_jed *x)
{
    // An empty search text also stands for a missing editor, so past this check x->editor can be
    // used without testing it.
    const juce::String what = find_text(x);
    if (what.isEmpty())
        return;
    const juce::String text = x->editor->getText();
    // Searches from the caret and then wraps to the start. Selecting a hit leaves the caret at its
    // end, so the next search goes on behind it: in "ab ab" with "ab" and the caret at 0, the hits
    // are at 0, then 3, then 0 again.
    int i = text.indexOfIgnoreCase(x->editor->getCaretPosition(), what);
    if (i < 0)
        i = text.indexOfIgnoreCase(what);
    if (i < 0)
        return;
    x->editor->setHighlightedRegion({i, i + what.length()});
    if (x->editor->isShowing())
        x->editor->grabKeyboardFocus();
}

void find_prev(t_jed *x)
{
    const juce::String what = find_text(x);
    if (what.isEmpty())
        return;
    const juce::String text = x->editor->getText();
    // Cutting the text one character before the caret breaks up the hit that is selected now, so
    // it is not found again. In "ab ab" with the second "ab" selected the caret is at 5; the
    // search sees "ab a" and finds 0. From there the caret is at 2, only "a" is left, and the
    // search wraps to 3.
    const int before = x->editor->getCaretPosition() - 1;
    int i = before > 0 ? text.substring(0, before).lastIndexOfIgnoreCase(what) : -1;
    if (i < 0)
        i = text.lastIndexOfIgnoreCase(what);
    if (i < 0)
        return;
    x->editor->setHighlightedRegion({i, i + what.length()});
    if (x->editor->isShowing())
        x->editor->grabKeyboardFocus();
}

// Hides the find bar; the Escape key in the editor ends up here too, through "finddoneclicked".
void find_done(t_jed *x)
{
    if (x->frame)
        x->frame->setFindVisible(false);
}

// Stands in the method table for the find messages that need no action here.
void find_nothing(t_jed *) {}

//==============================================================================
// Commands.

void jed_paste(t_jed *x)
{
    // A clipboard object is made for this one paste and freed at the end, along with the handles.
    t_object *board = static_cast<t_object *>(object_new(_common_symbols->s_nobox, sym("clipboard")));
    if (!board)
        return;
    t_handle h = sysmem_newhandle(0);
    // A null answer means success, so it is compared with nullptr, and the handle must hold
    // something as well.
    if (h && object_method(board, sym("getdata"), h, kro_word(CLIPBOARD_TEXT)) == nullptr && *h) {
        const char *text = *h;
        t_handle expanded = nullptr;
        // A patcher copied as compressed text is expanded, so that readable JSON is inserted. When
        // the expansion fails, text still points at the clipboard's own content and that goes in
        // unchanged.
        if (compression_istextcompressedjson(text, kro_int(std::strlen(text)))) {
            expanded = sysmem_newhandle(0);
            if (expanded && compression_decompressjson(text, kro_int(std::strlen(text)), expanded) == 0 && *expanded)
                text = *expanded;
        }
        // text points into one of the two handles, so both may be freed only after this call.
        jed_inserttext(&x->j_ob, text, sym("utf-8"));
        if (expanded)
            sysmem_freehandle(expanded);
    }
    if (h)
        sysmem_freehandle(h);
    object_free(board);
}

// Also false without an editor, so a true answer lets the callers use x->editor directly.
bool has_selection(t_jed *x) { return x->editor && !x->editor->getHighlightedRegion().isEmpty(); }

// Needs an editor; the commands that call it check has_selection first, which also keeps an empty
// selection from replacing the clipboard's content.
void copy_selection(t_jed *x)
{
    const std::string text = x->editor->getHighlightedText().toStdString();
    if (t_object *board = static_cast<t_object *>(object_new(_common_symbols->s_nobox, sym("clipboard")))) {
        // The size counts bytes of UTF-8 without the terminating zero, so it can be larger than
        // the number of characters.
        object_method(board, sym("setdata"), kro_word(text.size()), kro_word(CLIPBOARD_TEXT), text.c_str());
        object_free(board);
    }
}

// The commands' actions; a command answers 0 after its action (cmd).
void do_cut(t_jed *x)
{
    if (!has_selection(x))
        return;
    copy_selection(x);
    // Inserting at the caret replaces the selection, so an empty string deletes it, as an edit
    // that can be undone.
    x->editor->insertTextAtCaret({});
}

void do_copy(t_jed *x)
{
    if (has_selection(x))
        copy_selection(x);
}

void do_clear(t_jed *x)
{
    if (has_selection(x))
        x->editor->insertTextAtCaret({});
}

void do_selectall(t_jed *x)
{
    if (x->editor)
        x->editor->selectAll();
}

void do_undo(t_jed *x)
{
    if (x->editor)
        x->editor->doUndo();
}

void do_redo(t_jed *x)
{
    if (x->editor)
        x->editor->doRedo();
}

void do_find(t_jed *x)
{
    if (x->frame)
        x->frame->setFindVisible(true);
}

// Makes a function with the command signature for each action at compile time, so the actions
// themselves can also serve as plain messages, as find_next does.
template <void (*action)(t_jed *)>
kro_int cmd(t_jed *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    action(x);
    return 0;
}

kro_int cmd_windsave(t_jed *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    // Saving goes through the window, whose answer is passed on; without a window the command
    // fails with -1.
    return x->wind ? kro_int(kro_word(object_method(x->wind, sym("save")))) : -1;
}

kro_int cmd_windsaveas(t_jed *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    return x->wind ? kro_int(kro_word(object_method(x->wind, sym("saveas")))) : -1;
}

kro_int en_selection(t_jed *x, t_symbol *) { return has_selection(x) ? 1 : 0; }
kro_int jed_en_always(t_jed *, t_symbol *) { return 1; }
kro_int en_undo(t_jed *x, t_symbol *) { return x->editor && x->editor->canUndo() ? 1 : 0; }
kro_int en_redo(t_jed *x, t_symbol *) { return x->editor && x->editor->canRedo() ? 1 : 0; }

kro_int en_paste(t_jed *, t_symbol *)
{
    t_object *board = static_cast<t_object *>(object_new(_common_symbols->s_nobox, sym("clipboard")));
    if (!board)
        return 0;
    // Patcher data on the clipboard enables the command as well as plain text does.
    const bool text = object_method(board, sym("hasdatatype"), kro_word(CLIPBOARD_TEXT)) ||
                      object_method(board, sym("hasdatatype"), kro_word(CLIPBOARD_PATCHER));
    object_free(board);
    return text ? 1 : 0;
}

// Every command: the owner's method of the command's name first; a non-zero
// long result from it is the answer, otherwise the jed's own action runs.
kro_int jed_command(t_jed *x, t_symbol *name, kro_int ac, t_atom *av, t_atom *rv)
{
    if (x->owner && name && owner_method(x, name->s_name)) {
        t_atom result;
        // Starts as a long 0, so an owner's method that sets no result counts as declining and the
        // jed's own action runs.
        atom_setlong(&result, 0);
        if (object_method_typed(x->owner, name, ac, av, &result) == 0 && atom_gettype(&result) == A_LONG &&
            atom_getlong(&result) != 0) {
            if (rv)
                *rv = result;
            return 0;
        }
    }
    return object_handlecommand(x, name, ac, av, rv);
}

kro_int jed_updatecommand(t_jed *x, t_symbol *command)
{
    // The owner says through handled whether its answer counts. The return value alone could not
    // tell, since 0 is also the proper answer for a disabled command.
    if (method m = owner_method(x, "updatecommand")) {
        kro_int handled = 0;
        kro_word r = kro_native::fn_cast<kro_word (*)(t_object *, t_symbol *, kro_int *)>(m)(x->owner, command,
                                                                                                &handled);
        if (handled)
            return kro_int(r);
    }
    return object_commandenabled(x, command);
}

// Only puts the arguments into the order that class_addcommand takes: action, enabler, handler.
void jed_addcommand(t_class *c, method handler, method enabler, const char *name, method action)
{
    class_addcommand(c, action, enabler, handler, name);
}

//==============================================================================
// Attributes.

kro_int set_visible(t_jed *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return -1;
    // The value given is not stored as it is: setting 1 shows the window and leaves char(255) in
    // the field. "visible" and "listwindow" share this setter and the field.
    if (atom_getlong(av))
        jed_vis(x);
    else
        jed_invis(x);
    return 0;
}

kro_int get_filepath(t_jed *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    // The answer stays the empty symbol when there is no file name, or when a negative path id and
    // the name cannot be joined into a full path.
    t_symbol *s = empty();
    if (x->path < 0 && x->filename && *x->filename->s_name) {
        // The file's name whether or not it is still there: one deleted
        // while the window was open is saved back at its place.
        char full[KRO_PATH_MAX] = "";
        if (path_topotentialname(x->path, x->filename->s_name, full, 0) == 0)
            s = sym(full);
    } else if (x->filename && *x->filename->s_name) {
        // With a path id of 0 or above only the bare name is answered.
        s = x->filename;
    }
    atom_setsym(*av, s);
    *ac = 1;
    return 0;
}

// Four doubles: the owner's, else the window's, else the stored ones.
void read_rect(t_jed *x, const char *hook, double *r)
{
    if (method m = owner_method(x, hook))
        if (kro_native::fn_cast<kro_word (*)(t_object *, t_jed *, double *)>(m)(x->owner, x, r))
            return;
    // Reached without an owner's hook or when the hook answered 0. The window's rectangle counts
    // only if it reports success; otherwise the stored one is copied, which starts as 0, 0, 640,
    // 480.
    t_rect wr{};
    if (x->wind && object_method(x->wind, sym("getrect"), &wr)) {
        r[0] = wr.x, r[1] = wr.y, r[2] = wr.width, r[3] = wr.height;
        return;
    }
    std::copy(x->rect, x->rect + 4, r);
}

kro_int rect_out(const double *r, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    for (int i = 0; i < 4; i++)
        atom_setfloat(*av + i, r[i]);
    *ac = 4;
    return 0;
}

kro_int jed_get_rect(t_jed *x, t_object *, kro_int *ac, t_atom **av)
{
    double r[4];
    read_rect(x, "getrect", r);
    return rect_out(r, ac, av);
}

kro_int get_windowrect(t_jed *x, t_object *, kro_int *ac, t_atom **av)
{
    double r[4];
    // Tries up to four sources in turn: the owner's "getwindowrect", then within read_rect the
    // owner's "getrect", the window and the stored rectangle.
    if (method m = owner_method(x, "getwindowrect"))
        if (kro_native::fn_cast<kro_word (*)(t_object *, t_jed *, double *)>(m)(x->owner, x, r))
            return rect_out(r, ac, av);
    read_rect(x, "getrect", r);
    return rect_out(r, ac, av);
}

bool rect_in(kro_int ac, t_atom *av, double *r)
{
    // Further atoms after the fourth are ignored. With fewer than four r is not touched and the
    // setters answer -1.
    if (ac < 4 || !av)
        return false;
    for (int i = 0; i < 4; i++)
        r[i] = atom_getfloat(av + i);
    return true;
}

kro_int jed_set_rect(t_jed *x, t_object *, kro_int ac, t_atom *av)
{
    double r[4];
    if (!rect_in(ac, av, r))
        return -1;
    // When the owner takes the rectangle it is stored here too, and the window is not told.
    if (method m = owner_method(x, "setrect")) {
        if (kro_native::fn_cast<kro_word (*)(t_object *, t_jed *, double *)>(m)(x->owner, x, r)) {
            std::copy(r, r + 4, x->rect);
            return 0;
        }
    }
    t_rect wr{r[0], r[1], r[2], r[3]};
    // The stored copy changes only if no window takes the rectangle, so while a window does,
    // x->rect can be older than what is on screen.
    if (!x->wind || !object_method(x->wind, sym("setrect"), &wr))
        std::copy(r, r + 4, x->rect);
    return 0;
}

kro_int set_windowrect(t_jed *x, t_object *a, kro_int ac, t_atom *av)
{
    double r[4];
    if (!rect_in(ac, av, r))
        return -1;
    // An owner that accepts ends it here, with nothing stored in the jed. Otherwise jed_set_rect
    // runs, where the owner's "setrect" gets its turn before the window.
    if (method m = owner_method(x, "setwindowrect"))
        if (kro_native::fn_cast<kro_word (*)(t_object *, t_jed *, double *)>(m)(x->owner, x, r))
            return 0;
    return jed_set_rect(x, a, ac, av);
}

//==============================================================================
// The preferences "jed_fontname" and "jed_fontsize".

kro_int pref_getfontname(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setsym(*av, s_fontname ? s_fontname : sym("Lucida Grande"));
    *ac = 1;
    return 0;
}

kro_int pref_setfontname(void *, t_object *, kro_int ac, t_atom *av)
{
    // A value of another type is ignored without an error, and the old font stays.
    if (ac > 0 && av && atom_gettype(av) == A_SYM)
        s_fontname = atom_getsym(av);
    return 0;
}

kro_int pref_getfontsize(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    // A font chosen in the font panel can have a fractional size; the preference shows it cut to a
    // whole number, 12.7 as 12.
    atom_setfloat(*av, double(kro_int(s_fontsize)));
    *ac = 1;
    return 0;
}

kro_int pref_setfontsize(void *, t_object *, kro_int ac, t_atom *av)
{
    // The size is cut to a whole number before the test, so 13.9 is stored as 13, while 0.5
    // becomes 0 and is ignored.
    if (ac > 0 && av && kro_int(atom_getfloat(av)) > 0)
        s_fontsize = double(kro_int(atom_getfloat(av)));
    return 0;
}

//==============================================================================
// Life cycle.

void jed_free(t_jed *x)
{
    jed_invis(x);
    // The owner gets the last text here, which must happen while the editor still exists. The
    // handle is freed right after the call, so the owner has to copy what it keeps.
    if (method edclose = owner_method(x, "edclose")) {
        const std::string utf8 = text_of(x).toStdString();
        if (t_handle h = sysmem_newhandle(kro_int(utf8.size()) + 1)) {
            std::memcpy(*h, utf8.c_str(), utf8.size() + 1);
            kro_native::fn_cast<void (*)(t_object *, t_handle, kro_int)>(edclose)(x->owner, h, kro_int(utf8.size()));
            sysmem_freehandle(h);
        } else {
            error("jed_free: error allocating memory");
        }
    }
    t_object *wind = x->wind;
    // Cleared before the window is freed, so that a method of the jed called during the freeing
    // finds no window instead of one that is half gone.
    x->wind = nullptr;
    if (wind)
        object_free(wind);  // before the content it may still show
    // The editor lives inside the frame and goes with it, so its pointer is cleared and never
    // deleted by itself.
    delete x->frame;
    x->frame = nullptr;
    x->editor = nullptr;
    delete x->gettext;
    x->gettext = nullptr;
    delete x->plain;
    x->plain = nullptr;
    // Keeps the list to live editors; free_open_editors relies on this to come to an end.
    s_jed_open.erase(std::remove(s_jed_open.begin(), s_jed_open.end(), &x->j_ob), s_jed_open.end());
}

void make_class()
{
    t_class *c = class_new("jed", nullptr, as_method(jed_free), kro_int(sizeof(t_jed)), nullptr, 0);
    if (!c)
        return;
    const struct {
        const char *name;
        method fn;
    } methods[] = {
        {"vis", as_method(jed_vis)},
        {"invis", as_method(jed_invis)},
        {"settext", as_method(jed_settextmethod)},
        {"inserttext", as_method(jed_inserttextmethod)},
        {"gettext", as_method(jed_gettextmethod)},
        {"filename", as_method(jed_filename)},
        {"saveto", as_method(jed_saveto)},
        {"okclose", as_method(jed_okclose)},
        {"close", as_method(jed_close)},
        {"wclose", as_method(jed_wclose)},
        {"getwind", as_method(jed_getwind)},
        {"getcomponent", as_method(jed_getcomponent)},
        {"gettypelist", as_method(jed_gettypelist)},
        {"getdefext", as_method(jed_getdefext)},
        {"getdeftype", as_method(jed_getdeftype)},
        {"updatecommand", as_method(jed_updatecommand)},
        {"fontinfochanged", as_method(jed_fontinfochanged)},
        {"findnextclicked", as_method(find_next)},
        {"findreturnkeypressed", as_method(find_next)},
        {"findprevclicked", as_method(find_prev)},
        {"finddoneclicked", as_method(find_done)},
        {"findselectallclicked", as_method(find_nothing)},
        {"findtextchanged", as_method(find_nothing)},
        {"findresults1clicked", as_method(find_nothing)},
        {"findresults2clicked", as_method(find_nothing)},
    };
    // Registered as A_CANT because many of these take raw C arguments, such as output pointers,
    // and not atoms.
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
    const struct {
        const char *name, *type;
        size_t offset;
        method get, set;
        kro_int flags;
    } attrs[] = {
        {"dirty", "char", offsetof(t_jed, dirty), nullptr, nullptr, 0},
        {"visible", "char", offsetof(t_jed, visible), nullptr, as_method(set_visible), 0},
        {"listwindow", "char", offsetof(t_jed, visible), nullptr, as_method(set_visible), 0},
        {"filename", "symbol", offsetof(t_jed, filename), nullptr, nullptr, 0},
        {"title", "symbol", offsetof(t_jed, title), nullptr, nullptr, 0},
        {"wind", "object", offsetof(t_jed, wind), nullptr, nullptr, ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET},
        {"scratch", "char", offsetof(t_jed, scratch), nullptr, nullptr, 0},
    };
    // An attribute without its own getter or setter is read or written directly at the offset, so
    // the type named in the table must match the field's type in t_jed.
    for (const auto &a : attrs)
        if (t_object *attr = attr_offset_new(a.name, sym(a.type), a.flags, a.get, a.set, kro_int(a.offset)))
            class_addattr(c, attr);
    // This attribute has no field behind it: the path is worked out on each read and cannot be
    // set.
    if (t_object *a = attribute_new("filepath", sym("symbol"), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET,
                                    as_method(get_filepath), nullptr))
        class_addattr(c, a);
    if (t_object *a = attribute_new("rect", sym("float64"), 0, as_method(jed_get_rect), as_method(jed_set_rect)))
        class_addattr(c, a);
    if (t_object *a = attribute_new("windowrect", sym("float64"), 0, as_method(get_windowrect), as_method(set_windowrect)))
        class_addattr(c, a);
    fontpanel_clientwindow_initclass(c);
    const struct {
        const char *name;
        method action, enabler;
    } commands[] = {
        {"cut", as_method(cmd<do_cut>), as_method(en_selection)},
        {"copy", as_method(cmd<do_copy>), as_method(en_selection)},
        {"paste", as_method(cmd<jed_paste>), as_method(en_paste)},
        {"clr", as_method(cmd<do_clear>), as_method(en_selection)},
        {"selectall", as_method(cmd<do_selectall>), as_method(jed_en_always)},
        {"windsave", as_method(cmd_windsave), as_method(jed_en_always)},
        {"windsaveas", as_method(cmd_windsaveas), as_method(jed_en_always)},
        {"undo", as_method(cmd<do_undo>), as_method(en_undo)},
        {"redo", as_method(cmd<do_redo>), as_method(en_redo)},
        {"find", as_method(cmd<do_find>), as_method(jed_en_always)},
        {"findnext", as_method(cmd<find_next>), as_method(jed_en_always)},
        {"findprev", as_method(cmd<find_prev>), as_method(jed_en_always)},
    };
    // Each command gets the same handler, jed_command, which is how the owner has the first say
    // over every one of them.
    for (const auto &k : commands)
        jed_addcommand(c, as_method(jed_command), k.enabler, k.name, k.action);
    // The class pointer is set only after a successful registration; while it is null jed_new
    // makes no editor.
    if (class_register(_common_symbols->s_nobox, c) == 0)
        s_jed_class = c;
}

// At quit: the editors whose windows were not closed (without a display none
// are) go with their windows and contents.
void free_open_editors(void *)
{
    // Freeing an editor removes it from the list through jed_free, so the loop looks at the end
    // afresh each time. An iterator over the list would become invalid.
    while (!s_jed_open.empty())
        object_free(s_jed_open.back());
}

}  // namespace

void jed_initclass(void)
{
    // jed_new calls this every time, so a second call has to do nothing.
    if (s_jed_class)
        return;
    make_class();
    clipboard_settexteditor(jed_new);  // "newfrom" of plain text makes one
    quittask_install(as_method(free_open_editors), nullptr);
    // A font name that is already set is kept; the fallback fills only an empty one.
    if (!s_fontname)
        s_fontname = sym("Lucida Grande");
    preferences_define("jed_fontname", "symbol", "Text Editor Font", "font", "Font", 0, as_method(pref_getfontname),
                       as_method(pref_setfontname), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("jed_fontsize", "float64", "Text Editor Font Size", nullptr, "Font", 0,
                       as_method(pref_getfontsize), as_method(pref_setfontsize), PREFERENCES_FLAGS_INVISIBLE);
}

t_object *jed_new(t_object *owner, kro_int flags)
{
    jed_initclass();
    // A document's automatic work may open only so many windows.
    const bool counted = autoopened_asked_by_automatic_work();
    // The limit is checked before anything is allocated, so a refused window leaves nothing to
    // undo. Callers must expect null.
    if (counted && !autoopened_window_allows(nullptr, "window", "Untitled"))
        return nullptr;
    auto *x = s_jed_class ? static_cast<t_jed *>(object_alloc(s_jed_class)) : nullptr;
    if (!x)
        return nullptr;
    // Registered under a name of its own, so several editors can exist side by side.
    object_register(_common_symbols->s_nobox, symbol_unique(), x);
    if (counted)
        autoopened_window_add(x);
    x->owner = owner;
    x->gettext = new std::string;
    x->plain = new std::string;
    // The window's content needs the toolkit's message loop; without it (a
    // program of the kernel alone) the text is kept plain.
    if (juce::MessageManager::getInstanceWithoutCreating()) {
        // When this is skipped, frame and editor stay null, and that is what the other methods
        // test to choose between the editor and the plain string.
        x->frame = new JedFrameComponent(&x->j_ob);
        x->editor = x->frame->getJedTextEditor();
    }
    x->filename = x->title = empty();
    x->path = 0;
    x->rect[0] = x->rect[1] = 0, x->rect[2] = 640, x->rect[3] = 480;
    x->fontname = s_fontname ? s_fontname : sym("Lucida Grande");
    x->fontsize = s_fontsize;
    x->fontface = 0;
    fontpanel_clientwindow_setfontinfo(&x->j_ob, x->fontname, x->fontsize, 0);
    t_atom a;
    atom_setobj(&a, x);
    // The window gets the jed as its argument, so the content, rectangle and font information are
    // set up before it is made.
    x->wind = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, sym("jwind"), 1, &a));
    jed_setfont(x);
    // Appending keeps the list in order of age, which jed_latest depends on.
    s_jed_open.push_back(&x->j_ob);
    // Bit 0 of flags makes the editor but leaves it hidden until "vis" or the "visible" attribute
    // shows it.
    if (!(flags & 1))
        jed_vis(x);
    return &x->j_ob;
}

t_object *jed_latest(void) { return s_jed_open.empty() ? nullptr : s_jed_open.back(); }

void jed_binbuf(struct binbuf *b)
{
    if (!b)
        return;
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    // The text comes with a length and no promised terminator, so the handle grows by one byte for
    // the zero that jed_settext needs to find the end.
    if (!h || binbuf_totext(b, h, &length) != 0 || sysmem_resizehandle(h, length + 1) != 0) {
        if (h)
            sysmem_freehandle(h);
        binbuf_clear(b);
        memouch();
        return;
    }
    (*h)[length] = 0;
    if (t_object *ed = jed_new(nullptr, 0))
        jed_settext(ed, *h, sym("utf-8"));
    sysmem_freehandle(h);
}

void jed_openfile(const char *name, int16_t path)
{
    if (!name)
        return;
    t_fourcc type = 0;
    // type stays 0 if nothing is filled in, and the file is then read as text.
    path_getkrofiletype(name, path, &type);
    const bool binary = type == KRO_FOURCC('k', 'r', 'o', 'b');
    std::string text;
    if (binary) {
        t_binbuf *b = binbuf_new();
        if (!b)
            return;
        if (kro_int err = binbuf_read(b, name, path, 1)) {
            error("%s: read failed error %d", name, int(err));
            object_free(b);
            return;
        }
        t_handle h = sysmem_newhandle(0);
        kro_int length = 0;
        if (!h || binbuf_totext(b, h, &length) != 0) {
            if (h)
                sysmem_freehandle(h);
            binbuf_clear(b);
            object_free(b);
            memouch();
            return;
        }
        // The length is given explicitly, so the handle needs no terminating zero here.
        text.assign(*h, size_t(length));
        sysmem_freehandle(h);
        object_free(b);
    } else {
        t_filehandle f = nullptr;
        t_handle h = sysmem_newhandle(0);
        // A failed allocation is turned into an error code, so the file is not opened and one
        // error branch serves both cases.
        int16_t err = h ? path_opensysfile(name, path, &f, 1) : int16_t(-1);
        if (!err)
            err = sysfile_readtextfile(f, h, 0, SYSFILE_TEXT_KEEP_ENCODING);
        // Closed before err is looked at, so the file is released after a failed read as well.
        if (f)
            sysfile_close(f);
        if (err) {
            error("%s: can't open, error %d", name, int(err));
            if (h)
                sysmem_freehandle(h);
            return;
        }
        text.assign(*h, size_t(sysmem_handlesize(h)));
        sysmem_freehandle(h);
    }
    // The editor is made only once the content has been read, so a file that cannot be read opens
    // no empty window.
    t_object *ed = jed_new(nullptr, 0);
    if (!ed)
        return;
    // The null encoding turns on detection, since the file was read with its bytes kept as they
    // were. The text ends at the first zero byte.
    jed_settext(ed, text.c_str(), nullptr);
    // The window shows a text version of a binary file. Unless the suffix can stand for text, it
    // gets only an untitled title, and file name and path stay empty, so the text is not tied to
    // the binary file.
    if (binary && !fileformat_suffixcouldmap(name, KRO_FOURCC('T', 'E', 'X', 'T'))) {
        object_attr_setsym(ed, _common_symbols->s_title, jwind_nextuntitled());
    } else {
        jed_filename(jed_of(ed), name, path);
    }
}

void jed_open(void)
{
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    dialog_setkey(KRO_FOURCC('t', 'x', 't', 'o'));
    char name[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    // Any answer but 0 means that no file was chosen, and nothing is opened.
    if (open_dialog(name, &path, &type, types, count) == 0)
        jed_openfile(name, path);
}

//==============================================================================
// The window's content.

JedTextEditor::JedTextEditor(t_object *owner) : juce::TextEditor("jed"), jed(owner)
{
    setMultiLine(true, true);
    setReturnKeyStartsNewLine(true);
    // Tab types a tab character instead of moving the focus to another component.
    setTabKeyUsedAsCharacter(true);
    setScrollbarsShown(true);
    // The editor listens to itself, which is how each change reaches the dirty flag and Escape
    // reaches the find bar.
    addListener(this);
}

JedTextEditor::~JedTextEditor() { removeListener(this); }

bool JedTextEditor::keyPressed(const juce::KeyPress &key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool command = mods.isCommandDown() && !mods.isAltDown();
    // Command-V (Control-V outside macOS) and Shift-Insert go to the jed's "paste" command and not
    // to the toolkit's paste. So the owner can step in and compressed patcher text is expanded.
    if ((command && !mods.isShiftDown() && (code == 'V' || code == 'v')) ||
        (mods.isShiftDown() && !command && code == juce::KeyPress::insertKey)) {
        t_atom rv;
        object_method_typed(jed, gensym("paste"), 0, nullptr, &rv);
        return true;
    }
    // Caught here because the undo and redo flags are kept only by doUndo and doRedo; the base
    // class's own handling would bypass them.
    if (command && (code == 'Z' || code == 'z')) {
        if (mods.isShiftDown())
            doRedo();
        else
            doUndo();
        return true;
    }
    return juce::TextEditor::keyPressed(key);
}

void JedTextEditor::textEditorTextChanged(juce::TextEditor &)
{
    // Tells a replayed change from a new edit. A new edit makes undo possible and drops redo; a
    // replayed one leaves the flags as doUndo or doRedo set them.
    if (replaying) {
        replaying = false;  // the change the undo or redo made
    } else {
        undoable = true;
        redoable = false;
    }
    // An undo marks the jed dirty as well, even when it leads back to the text that was saved.
    object_attr_setchar(jed, _common_symbols->s_dirty, 1);
}

void JedTextEditor::textEditorEscapeKeyPressed(juce::TextEditor &) { object_method(jed, gensym("finddoneclicked")); }

void JedTextEditor::doUndo()
{
    const bool done = undo();
    undoable = done;  // keeps on until an undo finds nothing left
    if (done) {
        redoable = true;
        // JUCE posts the change notice instead of sending it at once, so setting this after the
        // undo is still early enough for textEditorTextChanged to see it.
        replaying = true;
    }
}

void JedTextEditor::doRedo()
{
    // Mirror of doUndo: redo stays enabled until a redo finds nothing left, and each one that
    // works makes undo possible again.
    const bool done = redo();
    redoable = done;
    if (done) {
        undoable = true;
        replaying = true;
    }
}

void JedTextEditor::replaceAll(const juce::String &text)
{
    // The false suppresses the change notice, so loading a text does not mark the jed dirty. JUCE
    // also clears its undo history here, and the two flags follow.
    setText(text, false);
    undoable = redoable = false;
}

JedFrameComponent::JedFrameComponent(t_object *jed)
    : find(std::make_unique<FindComponent>(false)), editor(std::make_unique<JedTextEditor>(jed))
{
    // Makes the jed the receiver of the find bar's messages, such as "findnextclicked".
    find->setFindMaster(jed);
    // Added without being made visible, so the find bar stays hidden until setFindVisible shows
    // it.
    addChildComponent(find.get());
    addAndMakeVisible(editor.get());
    // Setting the size calls resized(), which uses both children, so they must exist by now.
    setSize(640, 480);
}

// Deleting through unique_ptr needs the complete type of FindComponent, which is known here.
JedFrameComponent::~JedFrameComponent() = default;

void JedFrameComponent::setFindVisible(bool show)
{
    // Must come before resized(), which reads the bar's visibility to divide up the space.
    find->activateFind(show);
    resized();
}

void JedFrameComponent::resized()
{
    // At 640 by 480 a visible bar takes the top 26 pixels and leaves the editor 454; a hidden one
    // gets height 0 and the editor all 480.
    const int f = find->isVisible() ? 26 : 0;
    find->setBounds(0, 0, getWidth(), f);
    editor->setBounds(0, f, getWidth(), getHeight() - f);
}
