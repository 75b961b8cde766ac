/*
 * connection.h - named connections: a server and its clients found by name,
 * without patch cords.
 *
 * One object serves a name; any number of objects are its clients. The
 * kernel keeps one record per name, bound to the symbol "<name>.connect".
 * The clients form a chain that runs through the clients themselves: each
 * holds the link to the next client in a field of its own, and a traversal
 * function given by the clients tells the kernel where that field is.
 *
 * The server can send a message to every client; clients hear "freeserver"
 * when their server leaves or is replaced and "newserver" when a new one
 * comes. Each such message calls the client's method of that name with
 * (client, server, argument).
 *
 * Threads: main thread only.
 */
#ifndef KRO_CONNECTION_H
#define KRO_CONNECTION_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct connection t_connection;

/* Given a client, returns the next client (null at the end of the chain) and
 * stores in *link the address of the client's own link field. */
typedef void *(*t_connection_traverse)(void *client, void ***link);

/* ==== Servers and clients (exported) ===================================== */

/* x becomes the server of name. A server already there is replaced: the
 * clients get "freeserver", then "newserver". */
void connection_server(t_object *x, t_symbol *name);
/*
 * x becomes a client of name: returns the current server (null when none),
 * or (void *)-1, and x is not added, when the server's class is not
 * classname. traverse replaces an earlier traversal function. A client that
 * is in the chain already is not added again.
 */
void *connection_client(t_object *x, t_symbol *name, t_symbol *classname, t_connection_traverse traverse);
/* When x is the server of name: every client gets selector with arg. */
void connection_send(t_object *x, t_symbol *name, t_symbol *selector, void *arg);
/* The server leaves (clients get "freeserver"; without clients the record is
 * freed and the name unbound), or a client leaves the chain. */
void connection_delete(t_object *x, t_symbol *name);

/* ==== Records and steps ================================================== */

/* The symbol the record of name is bound to: the text of name (cut at 246
 * bytes, never inside a character) followed by ".connect". */
t_symbol *connection_name(t_symbol *name);
/* A new record bound to s, with no server, clients or traversal function;
 * null when memory runs out. */
t_connection *connection_new(t_symbol *s);
/* Free function of records: unbinds its symbol. Freed with freeobject. */
void connection_free(t_connection *x);
/* Appends client to x's chain (through the client that ends it). */
void connection_appendclient(t_connection *x, t_object *client);
/* Takes client out of x's chain. */
void connection_deleteclient(t_connection *x, t_object *client);
/* Calls selector with (client, server, arg) on every client, in chain order
 * ("doesn't understand" for a client without it). Nothing without a
 * traversal function. */
void connection_message(t_connection *x, t_symbol *selector, void *arg);
/* The server leaves: the record is freed when it has no clients; otherwise
 * the clients get "freeserver" and the server is cleared. */
void connection_deleteserver(t_connection *x);

KRO_EXTERN_C_END

#endif /* KRO_CONNECTION_H */
