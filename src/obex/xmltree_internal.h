// xmltree_internal.h - the calls of kro/xmltree.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/xmltree.h"

KRO_EXTERN_C_BEGIN

/* "readbuffer": parses length bytes of text without a file name. */
kro_int xmltree_document_read_frombuffer(t_xmltree_document *x, const char *text, kro_int length);
/* Parses the text into the document's children (they are appended to what
 * the document holds). 0, -1 for a parse error (two console errors; the
 * nodes made before the error stay), -4 when no parser can be made.
 * pathname: for messages, may be null. */
kro_int xmltree_document_parse(t_xmltree_document *x, const char *text, kro_int length, const char *pathname);

/* Writes *length bytes of text through the converter of the node's document
 * (none: unchanged); *length becomes the bytes written. 0, -1 for a failed
 * conversion (nothing written) or write. */
kro_int xmltree_node_encode_and_write(t_xmltree_node *x, t_filehandle f, kro_int *length, const char *text);
/* The declaration line for the document's encoding: a new block (caller frees
 * with sysmem_freeptr). */
kro_int xmltree_document_gen_header(t_xmltree_document *x, char **text);

void xmltree_node_print(t_xmltree_node *x, kro_int depth);
/* Converts a zero-terminated text through the document's converter: a new
 * block (caller frees) and its length; 0 and null without converter or on
 * failure. */
kro_int xmltree_document_decode(t_xmltree_document *x, const char *text, char **out);
/* Free the document's converter and, for an encoding other than "utf-8",
 * make one from it to "utf-8" (decode) or from "utf-8" to it (encode). */
void xmltree_document_decode_converter_create(t_xmltree_document *x);
void xmltree_document_encode_converter_create(t_xmltree_document *x);

void xmltree_document_xmlparse_xmldecl(void *userdata, const char *version, const char *encoding, int standalone);

void xmltree_document_xmlparse_processinginstruction(void *userdata, const char *target, const char *data);

/* Entities: " & < > to and from &quot; &amp; &lt; &gt;. A new block (caller
 * frees with sysmem_freeptr) and its length, or null when nothing changes. */
char *xmltree_convert_entities(const char *text, kro_int length, kro_int *newlength);
char *xmltree_unconvert_entities(const char *text, kro_int length, kro_int *newlength);

KRO_EXTERN_C_END
