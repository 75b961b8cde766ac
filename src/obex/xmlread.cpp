// xmlread.cpp - reading XML into a document with expat, writing a document
// as tab-indented XML text, and printing it to the console.
//
// Invariant: what is written always reads back as the same tree: character
// data is written with the four entities converted, a CDATA section holding
// "]]>" is split into two sections, and "--" in a comment is broken by a
// space. A write goes to a temporary file that replaces the target only once
// complete, so a failed write never damages the user's file. Expat keeps its
// defaults (no external entities) and is fed the text in fixed-size pieces.
#include <errno.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "kernel/filedialoghooks.h"
#include "kernel/pathhooks.h"
#include "kernel/tempfile.h"
#include "kernel/workgatehooks.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/xmltree.h"
#include "obex/xmltree_internal.h"
#include "obex/charset_internal.h"

// Expat refuses entity amplification ("billion laughs") from 2.4 on, with its
// own error, which the error lines below name the file with.
#if XML_MAJOR_VERSION < 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION < 4)
#error "expat 2.4 or later is needed: earlier ones expand nested entities without limit"
#endif

// Bytes handed to expat per call.
static const int kParsePiece = 64 * 1024;

//==============================================================================
// Entities.

// The entity of one character, or null when it stays.
static const char *entity_of(char c)
{
    switch (c) {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// A new block of the text, or null when it did not change.
static char *result_block(const std::string &out, bool changed, kro_int *newlength)
{
    // Null tells the caller to go on using its own text, which saves a copy in the common case.
    // Otherwise the block belongs to the caller, who frees it with sysmem_freeptr.
    if (!changed)
        return nullptr;
    char *block = newstr(out.c_str());
    if (block && newlength)
        *newlength = kro_int(out.size());
    return block;
}

// Replaces character by character, so an ampersand that already begins an entity is converted
// again; the reverse call undoes exactly one such layer. For example, the 3 characters a&b become
// 7, since the ampersand turns into 5. A null text counts as unchanged.
char *xmltree_convert_entities(const char *text, kro_int length, kro_int *newlength)
{
    std::string out;
    bool changed = false;
    for (kro_int i = 0; text && i < length; i++) {
        const char *e = entity_of(text[i]);
        changed |= e != nullptr;
        if (e)
            out += e;
        else
            out += text[i];
    }
    return result_block(out, changed, newlength);
}

char *xmltree_unconvert_entities(const char *text, kro_int length, kro_int *newlength)
{
    static const struct {
        const char *entity;
        char c;
    } kEntities[] = {{"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    bool changed = false;
    // One pass from left to right, and a character just produced is not looked at again. So
    // &amp;lt; becomes &lt; and not a bare angle bracket, which is what makes this the inverse of
    // the conversion above.
    for (kro_int i = 0; text && i < length;) {
        bool hit = false;
        for (const auto &e : kEntities) {
            size_t n = strlen(e.entity);
            // The remaining length is tested first, so the comparison does not read past the end
            // when the text stops in the middle of an entity.
            if (size_t(length - i) >= n && memcmp(text + i, e.entity, n) == 0) {
                out += e.c;
                i += kro_int(n);
                hit = changed = true;
                break;
            }
        }
        if (!hit)
            out += text[i++];
    }
    return result_block(out, changed, newlength);
}

static std::string escaped(const std::string &text)
{
    kro_int n = 0;
    char *e = xmltree_convert_entities(text.data(), kro_int(text.size()), &n);
    // Null means nothing had to be converted, and the text itself is the answer.
    if (!e)
        return text;
    std::string out(e, size_t(n));
    sysmem_freeptr(e);
    return out;
}

//==============================================================================
// Converters.

static t_xmltree_document *document_of(t_xmltree_node *x)
{
    // A node without an owner is taken to be the document itself. That need not hold for a loose
    // node, so a caller that goes on to use document fields checks the node type first, as
    // xmltree_node_encode_and_write does.
    return reinterpret_cast<t_xmltree_document *>(x->xn_ownerdocument ? x->xn_ownerdocument : x);
}

static void converter_free(t_xmltree_document *x)
{
    if (x->xd_converter)
        object_free(x->xd_converter);
    // Cleared because a null converter is how the rest of the code knows that bytes pass through
    // unchanged, and so that a second call frees nothing twice.
    x->xd_converter = nullptr;
}

// Drops the old converter first, so one left from the other direction is not reused. None is made
// for a missing encoding or for "utf-8", as the tree's text needs no conversion then. The
// comparison is between symbols, so a name spelled in another way does get a converter.
static void converter_make(t_xmltree_document *x, bool decode)
{
    if (!x)
        return;
    converter_free(x);
    t_symbol *utf8 = gensym("utf-8");
    if (!x->xd_encoding || x->xd_encoding == utf8)
        return;
    x->xd_converter = decode ? charset_converter_new(x->xd_encoding, utf8) : charset_converter_new(utf8, x->xd_encoding);
}

void xmltree_document_decode_converter_create(t_xmltree_document *x) { converter_make(x, true); }
void xmltree_document_encode_converter_create(t_xmltree_document *x) { converter_make(x, false); }

kro_int xmltree_document_decode(t_xmltree_document *x, const char *text, char **out)
{
    if (out)
        *out = nullptr;
    if (!x || !x->xd_converter || !text || !out)
        return 0;
    kro_int length = 0;
    // The length includes the terminating zero, so that it is converted together with the text.
    if (charset_converter_convert(x->xd_converter, text, kro_int(strlen(text) + 1), out, &length) != 0)
        return 0;
    return length;
}

//==============================================================================
// Writing.

kro_int xmltree_node_encode_and_write(t_xmltree_node *x, t_filehandle f, kro_int *length, const char *text)
{
    // On entry *length is the number of bytes of text; on return it is the number of bytes that
    // reached the file, counted after conversion. The two can therefore differ even when the call
    // succeeds.
    if (!x || !f || !length || !text || *length < 0)
        return -1;
    if (*length == 0)
        return 0;
    t_xmltree_document *doc = document_of(x);
    char *converted = nullptr;
    kro_int n = *length;
    // The type test protects against document_of having returned a node that is not a document,
    // which would have no converter field to read.
    if (doc->xd_node.xn_nodetype == gensym("document") && doc->xd_converter) {
        if (charset_converter_convert(doc->xd_converter, text, n, &converted, &n) != 0) {
            *length = 0;
            return -1;
        }
        text = converted;
    }
    // sysfile_write takes the wanted count and gives back the written one. A short write, as on a
    // full disk, is treated as a failure even when no error code comes with it.
    t_ptr_size count = n;
    int16_t err = sysfile_write(f, &count, text);
    sysmem_freeptr(converted);
    *length = kro_int(count);
    return err == 0 && count == n ? 0 : -1;
}

// Declared ahead because node_text and element_text call each other to walk down the tree.
static void node_text(t_xmltree_node *x, kro_int depth, std::string &out);

// The attributes of a start tag: name="value" each after a space.
static std::string attributes_text(t_xmltree_node *x)
{
    std::string out;
    kro_int n = linklist_getsize(x->xn_attributes);
    for (kro_int i = 0; i < n; i++) {
        auto *a = static_cast<t_xmltree_node *>(linklist_getindex(x->xn_attributes, i));
        // A zero size and a null pointer ask for a newly allocated value of whatever length, which
        // is freed at the end of the loop body.
        kro_int size = 0;
        char *value = nullptr;
        xmltree_node_getnodevalasstring(a, &size, &value);
        out += ' ';
        out += a->xn_nodename->s_name;
        // Double quotes inside the value are converted too, so the value cannot end its own
        // quoting.
        out += "=\"" + escaped(value ? value : "") + "\"";
        sysmem_freeptr(value);
    }
    return out;
}

static std::string charnode_data(t_xmltree_node *x)
{
    auto *c = reinterpret_cast<t_xmltree_charnode *>(x);
    // Stops at the first zero byte or at xc_length, whichever comes first, so data that is not
    // terminated within its length is not overrun.
    return c->xc_data ? std::string(c->xc_data, strnlen(c->xc_data, size_t(c->xc_length))) : std::string();
}

static bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Text: each line of the data indented, white space between lines dropped.
static void text_lines(const std::string &data, const std::string &indent, std::string &out)
{
    size_t i = 0;
    while (i < data.size() && is_xml_space(data[i]))
        i++;
    // At the top of the loop i stands on a character that is not white space, so no empty lines
    // are written. Spaces inside a line and at its end are kept: two lines "a b " and "c" with a
    // blank line between them come out as just those two lines, each with the indent in front.
    while (i < data.size()) {
        size_t end = data.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = data.size();
        out += indent + escaped(data.substr(i, end - i)) + "\n";
        i = end;
        // Also swallows the second half of a CR LF pair and the old indentation of the next line.
        while (i < data.size() && is_xml_space(data[i]))
            i++;
    }
}

// CDATA: one section per line; "]]>" inside is split across two sections.
static void cdata_lines(const std::string &data, const std::string &indent, std::string &out)
{
    size_t from = 0;
    for (;;) {
        size_t cut = data.find("]]>", from);
        // The cut falls after the two brackets, so that neither section contains the full end
        // mark. For "a]]>b" the mark is found at 1 and end is 3, which gives one section with
        // "a]]" and one with ">b". Empty data still yields one empty section.
        size_t end = cut == std::string::npos ? data.size() : cut + 2;
        out += indent + "<![CDATA[" + data.substr(from, end - from) + "]]>\n";
        if (cut == std::string::npos)
            return;
        from = end;
    }
}

// A comment with "--" broken by a space, and no "-" just before the end.
static std::string comment_safe(const std::string &data)
{
    std::string out;
    for (char c : data) {
        // XML allows no double hyphen inside a comment. The test looks at the output, not the
        // input, so a run of hyphens is broken at each step: "a--b" becomes "a- -b", and three
        // hyphens become "- - -" before the end rule adds its space.
        if (c == '-' && !out.empty() && out.back() == '-')
            out += ' ';
        out += c;
    }
    // A hyphen at the end would join the closing mark and make a double hyphen there.
    if (!out.empty() && out.back() == '-')
        out += ' ';
    return out;
}

static void element_text(t_xmltree_node *x, kro_int depth, std::string &out)
{
    std::string indent(size_t(depth), '\t');
    std::string tag = x->xn_nodename ? x->xn_nodename->s_name : "";
    out += indent + "<" + tag + attributes_text(x);
    // Without children the tag closes itself and no end tag follows. Otherwise the children go one
    // tab deeper, and the end tag lines up with the start tag.
    if (!xmltree_node_haschildnodes(x)) {
        out += " />\n";
        return;
    }
    out += ">\n";
    kro_int n = linklist_getsize(x->xn_childnodes);
    for (kro_int i = 0; i < n; i++)
        node_text(static_cast<t_xmltree_node *>(linklist_getindex(x->xn_childnodes, i)), depth + 1, out);
    out += indent + "</" + tag + ">\n";
}

// One node and its subtree as text (dispatch by node type).
static void node_text(t_xmltree_node *x, kro_int depth, std::string &out)
{
    std::string indent(size_t(depth), '\t');
    // Type names are symbols, so comparing pointers is enough.
    if (x->xn_nodetype == gensym("text"))
        text_lines(charnode_data(x), indent, out);
    else if (x->xn_nodetype == gensym("cdata"))
        cdata_lines(charnode_data(x), indent, out);
    else if (x->xn_nodetype == gensym("comment"))
        out += indent + "<!--" + comment_safe(charnode_data(x)) + "-->\n";
    else
        element_text(x, depth, out);  // elements, and any other node under its name
}

static kro_int write_text(t_xmltree_node *x, t_filehandle f, const std::string &text)
{
    // The byte count has to fit a signed 32-bit integer; a larger text is refused here, before the
    // conversion to kro_int could change its value.
    if (text.size() > size_t(INT32_MAX))
        return -1;
    kro_int length = kro_int(text.size());
    return xmltree_node_encode_and_write(x, f, &length, text.c_str());
}

kro_int xmltree_node_write(t_xmltree_node *x, t_filehandle f, kro_int depth)
{
    if (!x || !f)
        return -1;
    std::string out;
    // The whole subtree is built in memory and then written in one call, so the converter sees
    // complete characters. A negative depth is treated as 0.
    node_text(x, std::max(depth, kro_int(0)), out);
    return write_text(x, f, out);
}

// The document must have an encoding set, because its name goes into the declaration unchecked. On
// success the caller owns the returned text.
kro_int xmltree_document_gen_header(t_xmltree_document *x, char **text)
{
    if (!x || !text)
        return -1;
    std::string line = std::string("<?xml version=\"1.0\" encoding=\"") + x->xd_encoding->s_name +
                       "\" standalone=\"yes\"?>\n\n";
    *text = newstr(line.c_str());
    return *text ? 0 : -1;
}

// Declaration, processing instruction and children, through the converter.
static kro_int write_document(t_xmltree_document *x, t_filehandle f)
{
    std::string head;
    if (x->xd_header) {
        char *h = nullptr;
        if (xmltree_document_gen_header(x, &h) == 0)
            head = h;
        sysmem_freeptr(h);
    }
    if (x->xd_pi)
        head += std::string("<?") + x->xd_pitarget->s_name + " " + x->xd_pidata->s_name + "?>\n\n";
    // The declaration and the processing instruction go out together, ahead of the children. With
    // neither present there is nothing to write, and the file begins with the first child.
    if (!head.empty() && write_text(&x->xd_node, f, head) != 0)
        return -1;
    kro_int n = linklist_getsize(x->xd_node.xn_childnodes);
    // Children are written one at a time, so memory holds the text of one top-level subtree rather
    // than of the whole document. The first failure ends the write.
    for (kro_int i = 0; i < n; i++)
        if (xmltree_node_write(static_cast<t_xmltree_node *>(linklist_getindex(x->xd_node.xn_childnodes, i)), f, 0) !=
            0)
            return -1;
    return 0;
}

// Writes the document into the new file f: 0, or -1.
static int16_t write_new(t_xmltree_document *x, t_filehandle f)
{
    xmltree_document_encode_converter_create(x);
    // A document in another encoding cannot be written without its converter: the bytes would be
    // UTF-8 while the declaration names something else. That case fails before anything is
    // written.
    bool ok = x->xd_encoding == gensym("utf-8") || x->xd_converter;
    ok = ok && write_document(x, f) == 0;
    // The encoding converter lasts for this one write and is released on failure as well.
    converter_free(x);
    return ok ? 0 : -1;
}

// The save dialog for a document written without a name: "untitled.xml",
// type 'TEXT'. False when cancelled.
static bool ask_save_name(char *filename, int16_t *path)
{
    static const t_fourcc text = KRO_FOURCC('T', 'E', 'X', 'T');
    snprintf(filename, KRO_FILENAME_MAX, "untitled.xml");
    t_fourcc type = 0;
    return kro_upcall_or(-1, kro_filedialoghooks.saveasdialog_extended, filename, path, &type, &text, 1) == 0;
}

kro_int xmltree_document_write(t_xmltree_document *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!x)
        return -1;
    char filename[KRO_FILENAME_MAX];
    int16_t path = 0;
    // Error lines print this name: the one the caller passed, or the one chosen in the dialog.
    const char *name = filename;
    // The atom's type is tested before its symbol is read. A missing argument, another type or an
    // empty name leads to the save dialog.
    if (ac >= 1 && av && av[0].a_type == A_SYM && av[0].a_w.w_sym && *av[0].a_w.w_sym->s_name) {
        name = av[0].a_w.w_sym->s_name;
        if (kro_upcall_or(-1, kro_pathhooks.path_frompotentialpathname, name, &path, filename) != 0)
            filename[0] = 0;
    } else if (!ask_save_name(filename, &path)) {
        return -1;  // cancelled: nothing is written
    }
    char full[KRO_PATH_MAX];
    if (!filename[0] || kro_upcall_or(-1, kro_pathhooks.path_tonativename, path, filename, full) != 0) {
        error("xmltree_document_write: could not open file %s", name);
        return -1;
    }
    WorkGateWriter gate("xmltree_document_write");  // a document's work may write in its own folder
    // A result other than 0 from the callback makes the replacement fail, and the target then
    // keeps its old contents.
    if (file_replace(full, [x](t_filehandle f) { return write_new(x, f); }) != 0) {
        error("xmltree_document_write: could not write file %s", name);
        return -1;
    }
    // Name and folder are remembered after the write has succeeded, so a failed save leaves the
    // document tied to its former file.
    x->xd_filename = gensym(filename);
    x->xd_path = path;
    return 0;
}

//==============================================================================
// Parsing.

namespace {

// The parse under way on this thread: expat's user data is the document
// itself, so the parser and the depth-limit flag are kept here.
struct ParseState {
    XML_Parser parser;  // owned by xmltree_document_parse; null between parses
    bool too_deep;      // the nesting limit stopped the parse
};

// One per thread, so that parses on different threads do not see each other's parser or flag.
thread_local ParseState t_parse = {nullptr, false};

}  // namespace

// The document being filled (expat's user data), or null when no parse of
// it is under way (the callbacks are exported and may be called directly).
static t_xmltree_document *doc_of(void *userdata)
{
    auto *doc = static_cast<t_xmltree_document *>(userdata);
    // xmltree_document_parse sets xd_currentnode at its start and clears it at its end, so a null
    // there marks a document that is not being filled.
    return doc && doc->xd_currentnode ? doc : nullptr;
}

// Makes the node the place where later text, comments and elements are added, until leave steps
// back to its parent. The depth counts these steps and is what the nesting limit is tested
// against.
static void enter(t_xmltree_document *doc, t_xmltree_node *node)
{
    if (xmltree_node_appendchild(doc->xd_currentnode, node) != 0) {
        object_free(node);
        return;
    }
    doc->xd_currentnode = node;
    doc->xd_depth++;
}

static void leave(t_xmltree_document *doc)
{
    // The document node has no parent, so the position stays on it instead of becoming null, which
    // doc_of would take for the end of the parse.
    if (doc->xd_currentnode->xn_parentnode)
        doc->xd_currentnode = doc->xd_currentnode->xn_parentnode;
    doc->xd_depth--;
}

// The tree owns the node once it is appended; a node it refuses is freed here. A null from a
// failed creation is passed over, and the parse goes on without that node.
static void append_to_current(t_xmltree_document *doc, t_xmltree_charnode *c)
{
    if (c && xmltree_node_appendchild(doc->xd_currentnode, &c->xc_node) != 0)
        object_free(c);
}

void xmltree_document_xmlparse_xmldecl(void *userdata, const char *version, const char *encoding, int standalone)
{
    t_xmltree_document *doc = doc_of(userdata);
    // A declaration that names no encoding leaves the document's header as it was.
    if (doc && encoding)
        xmltree_document_createheader(doc, gensym(encoding));
}

// Each attribute becomes an attribute node with its value as text.
static void xmlread_add_attributes(t_xmltree_document *doc, t_xmltree_node *e, const char **atts)
{
    // Expat passes names and values in turn, ended by a null, hence the step of 2.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
        t_xmltree_attribute *a = xmltree_document_createattribute(doc, gensym(atts[i]));
        if (!a)
            continue;
        xmltree_node_setnodevalasstring(&a->xa_node, atts[i + 1]);
        a->xa_specified = 1;
        // The element owns the attribute if it accepts it; otherwise it still belongs to this
        // function and has to be freed.
        if (xmltree_element_setattributenode(e, a) != 0)
            object_free(a);
    }
}

void xmltree_document_xmlparse_element_start(void *userdata, const char *name, const char **atts)
{
    t_xmltree_document *doc = doc_of(userdata);
    if (!doc || !name)
        return;
    // The limit keeps the tree shallow enough for the code that walks it by recursion, such as
    // element_text and xmltree_node_print.
    if (doc->xd_depth >= XMLTREE_MAX_DEPTH) {
        t_parse.too_deep = true;
        // XML_FALSE makes the stop final, so XML_Parse returns an error and feed gives up. Expat
        // would just call this an aborted parse, which is why the flag carries the real reason to
        // report_error. The parser is null when the callback is called outside a parse.
        if (t_parse.parser)
            XML_StopParser(t_parse.parser, XML_FALSE);
        return;
    }
    t_xmltree_element *e = xmltree_document_createelement(doc, gensym(name));
    if (!e)
        return;
    xmlread_add_attributes(doc, &e->xe_node, atts);
    enter(doc, &e->xe_node);
}

void xmltree_document_xmlparse_element_end(void *userdata, const char *name)
{
    t_xmltree_document *doc = doc_of(userdata);
    if (doc)
        leave(doc);
}

void xmltree_document_xmlparse_characterdata(void *userdata, const char *s, int len)
{
    t_xmltree_document *doc = doc_of(userdata);
    if (!doc || !s || len <= 0)
        return;
    t_xmltree_node *cur = doc->xd_currentnode;
    // Expat's text has no terminating zero, and the calls below need one.
    std::string piece(s, size_t(len));  // the whole piece, never cut
    t_xmltree_node *last = cur->xn_lastchild;
    // Expat may deliver one run of text in several calls, for instance around an entity or at the
    // edge of a piece. Adding to the open section or to a text node that is the last child joins
    // them again. Once an element or comment has come between, the last child is no longer text
    // and a new node begins.
    if (cur->xn_nodetype == gensym("cdata"))
        xmltree_charnode_appenddata(reinterpret_cast<t_xmltree_charnode *>(cur), piece.c_str());
    else if (last && last->xn_nodetype == gensym("text"))
        xmltree_charnode_appenddata(reinterpret_cast<t_xmltree_charnode *>(last), piece.c_str());
    else
        append_to_current(doc, xmltree_document_createtextnode(doc, piece.c_str()));
}

void xmltree_document_xmlparse_comment(void *userdata, const char *data)
{
    t_xmltree_document *doc = doc_of(userdata);
    if (doc)
        append_to_current(doc, xmltree_document_createcomment(doc, data));
}

void xmltree_document_xmlparse_cdata_start(void *userdata)
{
    t_xmltree_document *doc = doc_of(userdata);
    // The section starts without data; as the current node it then collects what the character
    // data callback receives.
    t_xmltree_cdata *c = doc ? xmltree_document_createcdatasection(doc, nullptr) : nullptr;
    if (c)
        enter(doc, &c->xc_node);
}

void xmltree_document_xmlparse_cdata_end(void *userdata)
{
    t_xmltree_document *doc = doc_of(userdata);
    // If the section could not be created, the current node is still the surrounding element, and
    // leaving it here would put what follows one level too high.
    if (doc && doc->xd_currentnode->xn_nodetype == gensym("cdata"))
        leave(doc);
}

void xmltree_document_xmlparse_processinginstruction(void *userdata, const char *target, const char *data)
{
    t_xmltree_document *doc = doc_of(userdata);
    // The instruction is stored in the document's own fields, and write_document puts it ahead of
    // the children.
    if (doc && target)
        xmltree_document_createprocessinginstruction(doc, gensym(target), gensym(data ? data : ""));
}

void xmltree_document_xmlparse_default(void *userdata, const char *s, int len) {}
// The document type is not kept in the tree, so a document that is read and written again has
// none.
void xmltree_document_xmlparse_doctype_start(void *userdata, const char *name, const char *sysid,
                                             const char *pubid, int has_internal_subset)
{
}
void xmltree_document_xmlparse_doctype_end(void *userdata) {}

static void install_handlers(XML_Parser p)
{
    XML_SetXmlDeclHandler(p, xmltree_document_xmlparse_xmldecl);
    XML_SetElementHandler(p, xmltree_document_xmlparse_element_start, xmltree_document_xmlparse_element_end);
    // The Expand variant is needed because an ordinary default handler would stop expat from
    // expanding internal entities into character data.
    XML_SetDefaultHandlerExpand(p, xmltree_document_xmlparse_default);
    XML_SetCharacterDataHandler(p, xmltree_document_xmlparse_characterdata);
    XML_SetCommentHandler(p, xmltree_document_xmlparse_comment);
    XML_SetDoctypeDeclHandler(p, xmltree_document_xmlparse_doctype_start, xmltree_document_xmlparse_doctype_end);
    XML_SetCdataSectionHandler(p, xmltree_document_xmlparse_cdata_start, xmltree_document_xmlparse_cdata_end);
    XML_SetProcessingInstructionHandler(p, xmltree_document_xmlparse_processinginstruction);
}

// Feeds the text in pieces: true when it is well-formed to its end.
static bool feed(XML_Parser p, const char *text, kro_int length)
{
    kro_int done = 0;
    // The body runs at least once, so an empty text still reaches expat as a final piece and is
    // reported as an error. A text of 150000 bytes goes in as 65536, 65536 and 18928, the last one
    // marked final.
    do {
        int n = int(std::min<kro_int>(kParsePiece, length - done));
        bool last = done + n >= length;
        if (XML_Parse(p, text + done, n, last) != XML_STATUS_OK)
            return false;
        done += n;
    } while (done < length);
    return true;
}

// The two error lines: where, and the rest of the line with its number.
static void report_error(XML_Parser p, bool too_deep, const char *text, kro_int length, const char *pathname)
{
    // Expat gives -1 when it has no position. The clamp keeps the index inside the text, as it is
    // used as an offset into it below.
    long long index = std::clamp<long long>(XML_GetCurrentByteIndex(p), 0, length);
    const char *why = too_deep ? "elements nested too deeply" : XML_ErrorString(XML_GetErrorCode(p));
    if (pathname)
        error("xmltree_document: error reading file %s at byte offset %d / %s", pathname, int(index), why);
    else
        error("xmltree_document: error reading buffer at byte offset %d / %s", int(index), why);
    int line = 1 + int(std::count(text, text + index, '\n'));
    size_t end = size_t(index);
    // Shows at most 255 bytes, beginning at the error and not at the start of its line, and stops
    // early at a line end or a zero byte.
    while (end < size_t(length) && end - size_t(index) < 255 && text[end] && text[end] != '\r' && text[end] != '\n')
        end++;
    error("line (%d): %s", line, std::string(text + index, end - size_t(index)).c_str());
}

// Nodes are added to the children the document already has, so a caller that wants a fresh tree
// empties it first, as xmltree_document_read does. After an error the nodes built up to that point
// remain. The result is 0, -1 for bad arguments or text, and -4 when no parser could be made.
kro_int xmltree_document_parse(t_xmltree_document *x, const char *text, kro_int length, const char *pathname)
{
    if (!x || (!text && length > 0) || length < 0)
        return -1;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
        error("xmltree_document: could not allocate memory for parser");
        return -4;
    }
    x->xd_currentnode = &x->xd_node;
    x->xd_depth = 0;
    ParseState outer = t_parse;  // a parse started from a callback keeps the outer one's state
    t_parse = {p, false};
    XML_SetUserData(p, x);
    install_handlers(p);
    kro_int result = 0;
    if (!feed(p, text ? text : "", length)) {
        // Has to run before the parser is freed and before the outer state is put back, because it
        // reads the position from the one and the flag from the other.
        report_error(p, t_parse.too_deep, text ? text : "", length, pathname);
        result = -1;
    }
    t_parse = outer;
    converter_free(x);
    XML_ParserFree(p);
    // From here on doc_of refuses the document, so a callback called directly no longer changes
    // it.
    x->xd_currentnode = nullptr;
    x->xd_depth = 0;
    return result;
}

kro_int xmltree_document_read_frombuffer(t_xmltree_document *x, const char *text, kro_int length)
{
    return xmltree_document_parse(x, text, length, nullptr);
}

// Finds the named file: in the search path, else as a full path name.
static bool find_file(const char *name, char *filename, int16_t *path)
{
    strncpy_zero(filename, name, KRO_FILENAME_MAX);
    t_fourcc type = 0;
    // A name that did not fit the buffer was cut by the copy, and searching for the cut name could
    // find another file. Such a name is tried as a full path name instead.
    if (strlen(name) < KRO_FILENAME_MAX &&
        kro_upcall_or(-1, kro_pathhooks.locatefile_extended, filename, path, &type, nullptr, 0) == 0)
        return true;
    return kro_upcall_or(-1, kro_pathhooks.path_frompathname, name, path, filename) == 0 && *filename;
}

kro_int xmltree_document_read(t_xmltree_document *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!x)
        return -1;
    char filename[KRO_FILENAME_MAX];
    int16_t path = 0;
    t_fourcc type = 0;
    bool named = ac >= 1 && av && av[0].a_type == A_SYM && av[0].a_w.w_sym;
    if (named ? !find_file(av[0].a_w.w_sym->s_name, filename, &path)
              : kro_upcall_or(-1, kro_filedialoghooks.open_dialog, filename, &path, &type, nullptr, 0) != 0)
        return -1;  // not found, or the dialog was cancelled
    t_filehandle f = nullptr;
    // The file is opened before the document is touched, so a file that cannot be opened leaves
    // the tree and the remembered name as they were.
    if (kro_upcall_or(-1, kro_pathhooks.path_opensysfile, filename, path, &f, 1) != 0)
        return -1;
    x->xd_filename = gensym(filename);
    x->xd_path = path;
    char full[KRO_PATH_MAX];
    kro_upcall_or(-1, kro_pathhooks.path_topathname, path, filename, full);
    xmltree_node_removeallchildren(&x->xd_node);
    t_handle h = sysmem_newhandle(0);
    // The encoding is kept because expat decodes the bytes itself, following the declaration. Line
    // ends become LF, which is what report_error counts to find the line number.
    if (!h || sysfile_readtextfile(f, h, 0, SYSFILE_TEXT_BREAK_LF | SYSFILE_TEXT_KEEP_ENCODING) != 0) {
        error("xmltree_document: could not allocate buffer for reading file");
        sysmem_freehandle(h);
        sysfile_close(f);
        return -1;
    }
    kro_int result = xmltree_document_parse(x, *h, kro_int(sysmem_handlesize(h)), full);
    sysmem_freehandle(h);
    sysfile_close(f);
    return result;
}

//==============================================================================
// Printing.

void xmltree_node_print(t_xmltree_node *x, kro_int depth)
{
    if (!x)
        return;
    // Four spaces per level, for the console; files are indented with tabs.
    std::string indent(size_t(std::max(depth, kro_int(0))) * 4, ' ');
    std::string line = indent + "<" + x->xn_nodename->s_name;
    kro_int n = linklist_getsize(x->xn_attributes);
    for (kro_int i = 0; i < n; i++) {
        auto *a = static_cast<t_xmltree_node *>(linklist_getindex(x->xn_attributes, i));
        // Here the value goes into a buffer of fixed size, unlike in attributes_text, so nothing
        // has to be freed. It is printed as it is, without entities.
        char value[1024];
        char *p = value;
        kro_int size = sizeof value;
        xmltree_node_getnodevalasstring(a, &size, &p);
        line += std::string(" ") + a->xn_nodename->s_name + "=\"" + value + "\"";
    }
    if (!xmltree_node_haschildnodes(x)) {
        // Any node is printed this way, by name and attributes. Text and comment nodes thus appear
        // as tags under their node name, and their data is not shown.
        post("%s />", line.c_str());
        return;
    }
    post("%s>", line.c_str());
    kro_int count = linklist_getsize(x->xn_childnodes);
    for (kro_int i = 0; i < count; i++)
        xmltree_node_print(static_cast<t_xmltree_node *>(linklist_getindex(x->xn_childnodes, i)), depth + 1);
    post("%s</%s>", indent.c_str(), x->xn_nodename->s_name);
}

// Begins at the children, so neither the document node nor its declaration is printed.
void xmltree_document_print(t_xmltree_document *x)
{
    if (!x)
        return;
    kro_int n = linklist_getsize(x->xd_node.xn_childnodes);
    for (kro_int i = 0; i < n; i++)
        xmltree_node_print(static_cast<t_xmltree_node *>(linklist_getindex(x->xd_node.xn_childnodes, i)), 0);
}
