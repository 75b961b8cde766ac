/*
 * menutitles.c - a test external for the Windows program: the class
 * "menutitles" walks the menu bar of the program's main frame window
 * (main_get_frame, an application service the program exports) and posts
 * each menu's title on a line of its own, as the bar shows it ("&File"
 * posts "File"), then bangs its outlet.
 *
 * A bang starts the walk on the main thread. While there is no frame
 * window with a menu bar yet (the document's window is still coming up) it
 * looks again every 100 ms, for at most 10 s; then it posts
 * "menutitles: no frame window" or "menutitles: no menu bar" instead.
 */
#include <windows.h>

#include "kro.h"
#include "menulabel.h"

void *main_get_frame(void);

enum { TRIES = 100, PERIOD_MS = 100 };

typedef struct _menutitles {
    t_object m_obj;
    t_outlet *m_out;
    t_clock *m_clock; /* the next look */
    int m_tries;      /* looks left */
} t_menutitles;

static t_class *s_menutitles_class;

static void menutitles_walk(t_menutitles *x)
{
    HWND frame = (HWND)main_get_frame();
    HMENU bar = frame ? GetMenu(frame) : NULL;
    int count = bar ? GetMenuItemCount(bar) : 0;
    if (count <= 0 && --x->m_tries > 0) {
        clock_delay(x->m_clock, PERIOD_MS);
        return;
    }
    if (!frame)
        post("menutitles: no frame window");
    else if (count <= 0)
        post("menutitles: no menu bar");
    for (int i = 0; i < count; i++) {
        char label[256], shown[256];
        if (GetMenuStringA(bar, (UINT)i, label, sizeof label, MF_BYPOSITION) <= 0)
            continue;
        plain(label, shown);
        post("%s", shown);
    }
    outlet_bang(x->m_out);
}

/* Clocks may fire on the scheduler's thread: the walk goes to the main thread. */
static void menutitles_tick(t_menutitles *x) { defer_low(x, (method)menutitles_walk, NULL, 0, NULL); }

static void menutitles_bang(t_menutitles *x)
{
    x->m_tries = TRIES;
    defer_low(x, (method)menutitles_walk, NULL, 0, NULL);
}

static void *menutitles_new(void)
{
    t_menutitles *x = (t_menutitles *)object_alloc(s_menutitles_class);
    if (!x)
        return NULL;
    x->m_out = outlet_new(x, NULL);
    x->m_clock = clock_new(x, (method)menutitles_tick);
    x->m_tries = 0;
    return x;
}

static void menutitles_free(t_menutitles *x) { object_free(x->m_clock); }

int main(void *bundle)
{
    (void)bundle;
    s_menutitles_class = class_new("menutitles", (method)menutitles_new, (method)menutitles_free,
                                   sizeof(t_menutitles), NULL, 0);
    class_addmethod(s_menutitles_class, (method)menutitles_bang, "bang", 0);
    class_register(gensym("box"), s_menutitles_class);
    return 0;
}
