/*
 * xrescount.c - the X resources the server holds for the clients of one
 * process, by kind, through the X-Resource extension (XRes).
 *
 *   xrescount PID
 *
 * Prints "<kind> <count>" for every kind of resource the clients of process
 * PID hold (the server's own atom names: WINDOW, GC, COLORMAP, PIXMAP and
 * so on), one line each, and "total <count>" last. Exits 1 when the
 * display or the extension cannot be had, 0 otherwise (no client of PID:
 * only "total 0").
 */
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

/* The process id of client, or -1 when the server cannot tell. */
static long client_pid(Display *d, XID client)
{
    XResClientIdSpec spec = {client, XRES_CLIENT_ID_PID_MASK};
    long count = 0, pid = -1;
    XResClientIdValue *ids = NULL;
    if (XResQueryClientIds(d, 1, &spec, &count, &ids) != Success)
        return -1;
    for (long i = 0; i < count; i++)
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
            pid = XResGetClientPid(&ids[i]);
    XResClientIdsDestroy(count, ids);
    return pid;
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return fprintf(stderr, "usage: xrescount PID\n"), 2;
    long want = strtol(argv[1], NULL, 10);
    Display *d = XOpenDisplay(NULL);
    int event = 0, error = 0, clients_n = 0;
    if (!d || !XResQueryExtension(d, &event, &error))
        return fprintf(stderr, "xrescount: no display, or no X-Resource extension\n"), 1;
    XResClient *clients = NULL;
    XResQueryClients(d, &clients_n, &clients);
    long total = 0;
    for (int c = 0; c < clients_n; c++) {
        if (client_pid(d, clients[c].resource_base) != want)
            continue;
        int kinds = 0;
        XResType *types = NULL;
        XResQueryClientResources(d, clients[c].resource_base, &kinds, &types);
        for (int k = 0; k < kinds; k++) {
            char *name = XGetAtomName(d, types[k].resource_type);
            printf("%s %u\n", name ? name : "?", types[k].count);
            total += types[k].count;
            XFree(name);
        }
        XFree(types);
    }
    XFree(clients);
    printf("total %ld\n", total);
    XCloseDisplay(d);
    return 0;
}
