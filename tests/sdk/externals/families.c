/*
 * families.c - an external that reaches every family of kro.h: the class
 * "families" answers "bang" by calling one function of each header that
 * declares names of the exported interface, checking what it can, and by
 * posting "families: <n> families called" (each failed check posts a line
 * "families: <header> failed" first). Two calls post a line of their own:
 * resource_install and onecopy_fileload of a file that does not exist. The table g_families_names holds the
 * address of every name of the binding table (families_names.inc, made from
 * src/files/bindingtable.list), so linking it needs every name from the stub
 * and compiling it needs every name declared by kro.h.
 *
 * Built with -Werror=implicit-function-declaration: a function that kro.h
 * does not declare fails the build instead of being called as int f().
 */
#include "kro.h"

#include <string.h>

#ifdef FAMILIES_NAMES
/* Every name of the binding table, by address. */
void *const g_families_names[] = {
#include "families_names.inc"
};
#endif

/* The object header comes first, so a t_families pointer can stand where a t_object pointer is
   wanted, and the allocation size in main covers both fields. */
typedef struct _families {
    t_object f_obj;  /* header */
    kro_int f_hits;  /* runs of the spawned task */
} t_families;

static t_class *s_families_class;
/* Counts checks run, passed or failed, since families_bang last reset it; it becomes the number in
   the final post. */
static kro_int s_called;
static kro_int s_failed;

/* Tallies one family and posts a line when ok is 0. The count goes up before the test, so a
   failing family still counts as called. A branch that skips its check would change the final
   number. */
static void check(const char *family, int ok)
{
    s_called++;
    if (!ok) {
        s_failed++;
        post("families: %s failed", family);
    }
}

/* Run through spawn_new with the object as its first argument. It ignores the argument and atoms
   and records the run by adding to f_hits. */
static kro_int families_task(t_families *x, void *arg, kro_int ac, t_atom *av)
{
    (void)arg, (void)ac, (void)av;
    x->f_hits++;
    return -1;
}

/* Gives attr_filter_proc_new a function to hold. It ignores its arguments and returns 0. */
static kro_int families_filter(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    (void)owner, (void)attr, (void)ac, (void)av;
    return 0;
}

/* Callback given to both the clock and the qelem. It does nothing, so neither check depends on
   whether it runs. */
static void families_qelem(void *arg) { (void)arg; }

/* Runs the families in sequence on the caller's thread. The blocks share a[] and text, so moving a
   block can change what a later one reads: a[0] is 7 up to the attrcalls block, then 3, later 21
   and 480. */
static void families_bang(t_families *x)
{
    t_atom a[4];
    char text[256];
    /* Without this reset a second bang would add to the first one's count and report twice as many
       families. */
    s_called = s_failed = 0;

    /* The kernel: atoms, symbols, memory, strings, lists, tables. */
    atom_setlong(a, 7);
    check("atom.h", atom_getlong(a) == 7);
    {
        t_atomarray *arr = atomarray_new(1, a);
        check("atomarray.h", arr && atomarray_getsize(arr) == 1);
        object_free(arr);
    }
    {
        t_atombuf *b = atombuf_new(1, a);
        check("atombuf.h", b && atombuf_count(b) == 1);
        atombuf_free(b);
    }
    {
        /* A zero size and a NULL pointer go in, and the text comes back in memory that must be
           released with sysmem_freeptr. The atoms are the 7 set at the top and the symbol x, hence
           "7 x". */
        kro_int size = 0;
        char *t = NULL;
        atom_setsym(a + 1, gensym("x"));
        check("atomformat.h", atom_gettext(2, a, &size, &t, 0) == 0 && t && strcmp(t, "7 x") == 0);
        sysmem_freeptr(t);
    }
    check("atomtext.h", strcmp(atom_string(a), "7") == 0);
    {
        /* Overwrites a[0] and a[1] with 3 and 4, which the binbuf below then appends. back starts
           at zeros, so the values can only come from reading the atoms. */
        kro_int vals[2] = {3, 4};
        kro_int back[2] = {0, 0};
        atom_setlong_array(2, a, 2, vals);
        atom_getlong_array(2, a, 2, back);
        check("attrcalls.h", back[0] == 3 && back[1] == 4);
    }
    {
        t_binbuf *b = binbuf_new();
        binbuf_append(b, NULL, 2, a);
        check("binbuf.h", b != NULL);
        freeobject((t_object *)b);
    }
    check("bitwrap.h", bitwrap_box_filter(0.25) > 0.0);
    check("charset.h", charset_utf8_count("abc", NULL) == 3);
    check("class.h", class_nameget(s_families_class) == gensym("families"));
    {
        t_binbuf *b = binbuf_new();
        freeobject((t_object *)b);
        check("classic.h", b != NULL);
    }
    {
        /* The cast goes through void (*)(void), the form compilers accept for converting between
           unlike function types without a warning. */
        t_clock *c = clock_new(x, (method)(void (*)(void))families_qelem);
        clock_delay(c, 1000);
        check("clock.h", c != NULL);
        freeobject((t_object *)c); /* a clock is an object: freeing it unsets it */
    }
    check("commonsyms.h", common_symbols_gettable() != NULL);
    /* Nothing is read back from this call, so the check that follows passes a plain 1: it records
       that the call was reached and returned. Other calls below are counted the same way. */
    connection_delete(NULL, gensym("families_none"));
    check("connection.h", 1);
    check("console.h", errorcount_get() >= 0);
    {
        t_critical cr = NULL;
        check("critical.h", critical_new(&cr) == 0);
        critical_enter(cr);
        critical_exit(cr);
        critical_free(cr);
    }
    {
        t_dictionary *d = dictionary_new();
        kro_int v = 0;
        dictionary_appendlong(d, gensym("n"), 5);
        check("dictionary.h", dictionary_getlong(d, gensym("n"), &v) == 0 && v == 5);
        object_free(d);
        /* v still holds 5 from the first dictionary, so finding 6 proves that the second lookup
           wrote it. The first dictionary is freed before d is reused. */
        d = dictionary_sprintf("@n %d", 6);
        check("dictext.h", d && dictionary_getlong(d, gensym("n"), &v) == 0 && v == 6);
        object_free(d);
    }
    check("dispatch.h", zgetfn(&x->f_obj, gensym("bang")) != NULL);
    {
        t_atom arg, types[9], result[2];
        t_expr *e;
        /* $i1 takes the first integer passed to expr_eval: with 21 in a[0] the result is 21 * 2 =
           42. The e test comes first, so a failed expr_new fails the check instead of evaluating
           NULL. */
        atom_setsym(&arg, gensym("$i1*2"));
        e = expr_new(1, &arg, types);
        atom_setlong(a, 21);
        memset(result, 0, sizeof result);
        check("expr.h", e && expr_eval(e, 1, a, result) == 1 && atom_getlong(result) == 42);
        if (e)
            freeobject((t_object *)e);
    }
    {
        char *name = NULL;
        check("external.h", resource_install("families_none") == NULL && name == NULL);
    }
    {
        t_hashtab *h = hashtab_new(0);
        /* A NULL value still makes an entry, so the size must be 1. */
        hashtab_store(h, gensym("k"), NULL);
        check("hashtab.h", hashtab_getsize(h) == 1);
        object_free(h);
    }
    check("inlet.h", inlet_count(&x->f_obj) >= 0);
    {
        t_linklist *l = linklist_new();
        linklist_append(l, x);
        check("linklist.h", linklist_getsize(l) == 1);
        /* Chucking drops the list but leaves its items alone, as cxxcalls_bang also relies on. The
           item here is x itself, which is still in use. */
        linklist_chuck(l);
    }
    {
        t_linklist *d = dict_new(NULL);
        kro_int v = 0;
        dict_appendlong(d, "n", 9);
        check("legacydict.h", d && dict_getlong(d, "n", &v) == 0 && v == 9);
        object_free(d);
    }
    check("kstring.h", strcmp(string_getptr(string_new("s")), "s") == 0);
    check("kutils.h", kroversion() != 0);
    check("outlet.h", outlet_count(&x->f_obj) == 0);
    post_sym(&x->f_obj, NULL);
    check("postsym.h", 1);
    {
        t_qelem *q = qelem_new(x, (method)(void (*)(void))families_qelem);
        check("qelem.h", q != NULL);
        qelem_free(q);
    }
    check("sched.h", sched_isinpoll() == 0);
    check("setclock.h", setclock_gettime(NULL) >= 0);
    /* The size 3 includes the terminating zero, so two characters fit and "abc" becomes "ab". */
    check("strings.h", strncpy_zero(text, "abc", 3) && strcmp(text, "ab") == 0);
    check("symbol.h", gensym("families") == gensym("families"));
    check("sysexception.h", sysexception_set(1) == 1); /* the main thread has its record */
    {
        void *p = sysmem_newptr(12);
        check("sysmem.h", p && sysmem_ptrsize(p) == 12);
        sysmem_freeptr(p);
    }
    check("systhread.h", systhread_ismainthread() == 1);
    check("systimer.h", systime_ms() >= 0);
    {
        t_datetime dt;
        memset(&dt, 0, sizeof dt);
        systime_datetime(&dt);
        /* text still holds "ab" from the strings check. Unless it is emptied first, the check
           below would pass even if the formatter wrote nothing. */
        text[0] = 0;
        sysdateformat_formatdatetime(&dt, 0, NULL, text, sizeof text);
        check("sysdateformat.h", text[0] != 0);
    }
    check("sysparallel.h", sysparallel_processorcount() >= 1);
    milf_idle();
    check("tick.h", 1);
    /* Only the returned pointer is tested; the code does not wait for the task, so f_hits says
       nothing here. */
    check("spawn.h", spawn_new(x, (method)(void (*)(void))families_task, NULL, NULL, 0, NULL, 0) != NULL);
    {
        t_symobject *so = symobject_new(gensym("s"));
        check("symobject.h", so != NULL);
        object_free(so);
    }

    /* Objects, attributes and the registry. */
    {
        t_object *f = attr_filter_clip_new();
        t_object *p = attr_filter_proc_new((method)(void (*)(void))families_filter);
        check("attrargs.h", f && p && object_attr_getlong(f, gensym("usemin")) == 1);
        object_free(f);
        object_free(p);
    }
    {
        /* count starts at -1, so 0 shows that the call set it. Zero is right because main adds no
           attributes to the class. */
        kro_int count = -1;
        t_symbol **names = NULL;
        check("attr.h", object_attr_getnames(x, &count, &names) == 0 && count == 0);
        sysmem_freeptr(names);
    }
    /* Here a nonzero result is the pass: there is no object to look in. Many checks below likewise
       expect an error or NULL for a missing object, name or file. */
    check("attrattr.h", object_attr_enforcelocal(NULL, gensym("none")) != 0);
    check("objmethod.h", object_getmethod(x, gensym("bang")) != NULL);
    check("objnew.h", object_new(gensym("nobox"), gensym("families_none")) == NULL);
    {
        t_object *val = NULL;
        check("obex.h", object_obex_lookup(NULL, gensym("dumpout"), &val) == -1 &&
                            object_obex_dumpout(x, gensym("none"), 0, NULL) != 0);
    }
    finder_addclass();
    check("finder.h", 1);
    {
        t_symbol *syms[2];
        syms[0] = gensym("b");
        syms[1] = gensym("a");
        symbolarray_sort(2, syms);
        check("quickref.h", syms[0] == gensym("a"));
    }
    check("refpage.h", object_refpage_get_class_info_fromclassname(gensym("families_none")) == NULL);
    check("globalsymbol.h", globalsymbol_reference(NULL, "families_none", "families") == NULL);
    {
        kro_int inletnum = -1;
        check("proxy.h", proxy_new(x, 1, &inletnum) != NULL); /* an inlet of x, freed with it */
    }
    {
        t_xmltree_document *doc = xmltree_document_new();
        t_xmltree_element *e = doc ? xmltree_document_createelement(doc, gensym("e")) : NULL;
        /* The append must come first in the condition, since the second half asks whether the
           document now has a child. Only the document is freed afterwards, not the element placed
           in it. */
        check("xmltree.h", e && xmltree_node_appendchild(&doc->xd_node, &e->xe_node) == 0 &&
                               xmltree_node_haschildnodes(&doc->xd_node) == 1);
        object_free(doc);
    }
    /* The letters match the arguments after them: o for x, s for each of the two symbols, l for
       the 1. Change both together. */
    preset_store("ossl", x, gensym("families"), gensym("int"), 1);
    check("preset.h", 1);
    check("loadbang.h", noloadbangdisable_get() >= 0);
    {
        /* 480 with the unit ticks needs no conversion, so exactly 480.0 must come back. This also
           replaces a[0] and a[1]. */
        t_itm *g = itm_getglobal();
        double ticks = 0;
        atom_setlong(a, 480);
        atom_setsym(a + 1, gensym("ticks"));
        check("itm.h", g && itm_parse(g, 2, a, 0, &ticks, NULL, NULL, NULL, NULL) == 0 && ticks == 480.0);
    }
    {
        t_time *t = time_new(&x->f_obj, gensym("families_time"), NULL, 0);
        check("timeobject.h", t != NULL);
        object_free(t);
    }

    /* Files, paths and preferences. */
    check("pathlist.h", defvolume() == path_getdefault());
    check("path.h", path_getapppath() != 0);
    {
        /* Either outcome passes, an error or a kind. The check fails only if the call reports
           success and leaves kind NULL. */
        t_symbol *kind = NULL;
        check("filekind.h", filekind_getname("families_none.txt", 0, &kind) != 0 || kind != NULL);
    }
    strcpy(text, "name.txt");
    fileformat_stripsuffix(text, NULL, 0);
    check("fileformat.h", 1);
    saveas_autoextension(0);
    check("filedialog.h", 1);
    {
        t_object *w = filewatcher_new(&x->f_obj, path_getdefault(), "families_none.txt");
        check("filewatcher.h", w != NULL);
        if (w)
            object_free(w);
    }
    {
        int16_t vol = 0;
        t_fourcc type = 0;
        strcpy(text, "families_none.kropat");
        check("locatefile.h", locatefile_extended(text, &vol, &type, NULL, 0) != 0);
    }
    {
        /* Entry 3 must be #3, so the index and the number agree, counting from slot 0. */
        t_atom ten[10];
        crosshatch(ten);
        check("loader.h", atom_getsym(ten + 3) == gensym("#3"));
    }
    check("onecopy.h", onecopy_fileload("families_none.kropat", 0) == NULL);
    {
        t_filepos length = 0;
        check("sysfile.h", sysfile_geteof(NULL, &length) != 0);
    }
    {
        t_asyncfile_params *ap = asyncfile_params_new();
        check("asyncfile.h", ap != NULL);
        asyncfile_params_free(ap);
    }
    {
        /* info is left unset because the call must fail and nothing reads it. */
        t_sndfileinfo info;
        check("sndfile.h", sndfile_info("families_none.wav", 0, 0, &info) != 0);
    }
    check("toolfile.h", toolfile_new("families_none.txt", 0, 0) == NULL);
    {
        int16_t path = 0;
        preferences_path(NULL, 0, &path);
        check("textprefs.h", 1);
    }
    check("preferences.h", preferences_getlong(gensym("families_none")) == 0);
    check("xpcoll.h", xpcoll_reference(NULL) == NULL);
    appbuilder_keyword();
    check("standalone.h", 1);
    check("krocontrol.h", serialno() >= 0);
    {
        t_qti_extra *q = qti_extra_new();
        check("qtimage.h", q != NULL);
        qti_extra_free(q);
    }

    /* Drawing, boxes, patchers and windows (nothing is shown). */
    {
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 3);
        check("jgraphics.h", s && jgraphics_image_surface_get_width(s) == 4);
        if (s) {
            t_jgraphics *g = jgraphics_create(s);
            check("jdraw.h", g != NULL);
            /* The context was made on s, so it is destroyed before the surface. */
            if (g)
                jgraphics_destroy(g);
            jgraphics_surface_destroy(s);
        } else {
            /* Keeps the total the same when no surface could be made: jdraw.h is counted as
               failed, not skipped. */
            check("jdraw.h", 0);
        }
    }
    {
        t_jsvg *svg = jsvg_create_from_xmlstring("<svg width=\"5\" height=\"6\"/>");
        double w = 0, h = 0;
        if (svg)
            jsvg_get_size(svg, &w, &h);
        check("jsvg.h", svg != NULL);
        if (svg)
            jsvg_destroy(svg);
    }
    {
        t_rect r1 = {1, 2, 3, 4}, r2 = {1, 2, 3, 4};
        check("jqd.h", qd_EqualTRect(&r1, &r2) != 0);
    }
    {
        t_rgbcolor c = {0, 0, 0};
        /* ShiftKeyDown reads the keyboard, so holding Shift during the bang fails this check. */
        check("uishims.h", boxcolor_rgb2index(&c) >= -1 && ShiftKeyDown() == 0);
    }
    {
        t_rgbcolor c = {65535, 0, 0};
        t_atom out[3];
        rgbtoatoms(&c, out, 0);
        check("jpatcher.h", atom_gettype(out) != A_NOTHING);
    }
    check("jpatcher_accessors.h", jpatcher_is_patcher(x) == 0);
    check("jpatchercontroller.h", jpatchercontroller_createobject(NULL, NULL, 0) == NULL);
    check("jpatcherscript.h", jpatcher_resolvebox(NULL, gensym("families_none"), NULL) == NULL);
    /* The point is far outside any ordinary screen, so no patcher view should lie under it. */
    check("jpatcherview.h", patcherview_findpatcherview(-30000, -30000) == NULL);
    check("jpatchline.h", jpatchline_get_outletnum(NULL) == -1);
    jbox_redraw(NULL);
    check("jbox.h", 1);
    {
        t_symbol *fontname = NULL;
        double fontsize = 0;
        jpatcher_getboxfont(NULL, 0, &fontsize, &fontname);
        check("legacypatcher.h", fontname != NULL);
    }
    check("legacy.h", table_get(gensym("families_none"), NULL, NULL) != 0);
    {
        t_jdataview *dv = jdataview_new();
        check("jdataview.h", dv != NULL);
        if (dv)
            object_free(dv);
    }
    check("jdrag.h", jdrag_getobject(NULL, 0) == NULL);
    check("jwind.h", jwind_getcount() >= 0);
    check("krowindow.h", object_reveal(NULL, 0) == NULL);
    check("fontinfo.h", fontinfo_getname(0) != NULL);
    /* The || 1 makes this pass whatever is returned, so it shows only that the call came back; the
       patcherdefault check below does the same. */
    check("fontmap.h", fontmap_getmapping(gensym("families_none"), NULL) != NULL || 1);
    {
        kro_int ac = 4;
        check("patcherdefault.h", patcher_getdefault(NULL, gensym("families_none"), &ac, a) != 0 || 1);
    }
    check("sysmidi.h", sysmidi_numinports() >= 0);

    /* Menus, dialogs, alerts and the plug-in host entry points. */
    {
        /* Ties command 30001 to item 1, sets the check mark by command, then reads it back by
           item. The item must exist before it gets an id, and the id must be set before it is
           used. */
        t_sysmenu *m = sysmenu_new(300, "families");
        kro_int state = -1;
        sysmenu_appenditem(m, "one");
        sysmenu_cmdid_set(m, 1, 30001);
        sysmenu_cmdid_check(30001, 1);
        check("sysmenu.h", m && sysmenu_itemcount(m) == 1 && sysmenu_getcheck(m, 1, &state) == 1 && state == 1);
        sysmenu_dispose(m);
    }
    check("jmenu.h", jmenu_command_setstate(gensym("families_none"), 1) == -1);
    {
        /* answer starts as "x" so that NULL afterwards proves the call cleared it. */
        const char *answer = "x";
        check("jdialog.h", jdialog_showtext("families", "", NULL, &answer) == 0 && answer == NULL);
    }
    {
        int8_t *nocancel = wind_nocancel();
        check("alerts.h", nocancel != NULL);
        if (nocancel)
            *nocancel = 0;
    }
    {
        /* Each value starts at -1, so any that the call leaves alone fails the check. */
        kro_int audio = -1, midi = -1, extra = -1;
        plug_getoptions(&audio, &midi, &extra);
        check("plughost.h", audio != -1 && midi != -1 && extra != -1);
    }

    /* The number includes failed checks, so a failure shows in the lines posted earlier, not here.
       The cast matches %d, since kro_int may be wider than int. */
    post("families: %d families called", (int)s_called);
}

/* Returns NULL when the allocation fails; otherwise the run count starts at 0. */
static void *families_new(void)
{
    t_families *x = (t_families *)object_alloc(s_families_class);
    if (x)
        x->f_hits = 0;
    return x;
}

/* Several checks depend on this setup: class.h on the name "families", dispatch.h and objmethod.h
   on the "bang" method. s_families_class must be set before an object is made, because
   families_new allocates from it. */
int main(void *bundle)
{
    (void)bundle;
    s_families_class = class_new("families", (method)(void (*)(void))families_new, NULL, sizeof(t_families), NULL, 0, 0);
    class_addmethod(s_families_class, (method)(void (*)(void))families_bang, "bang", 0);
    class_register(gensym("box"), s_families_class);
    return 0;
}
