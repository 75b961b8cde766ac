/*
 * sketchpng.c - a test external that draws a sketch without text and writes
 * it as a PNG file: on "bang" it makes a 64 x 64 sketch by name, draws a red
 * quad, a blue circle, a green triangle and a yellow rectangle's outline,
 * reads every pixel back with "getpixel" and writes "sketchpng/sketch.png"
 * into its document's folder, the one folder a document's work may write in
 * (8-bit RGB, its data in stored deflate blocks).
 * It posts "sketchpng: wrote W H", or "sketchpng: " and what failed.
 */
#include "kro.h"

#include <string.h>

#define SIDE 64

typedef struct _sketchpng {
    t_object p_obj;      /* header */
    t_object *p_patcher; /* its patcher, or null; not owned */
} t_sketchpng;

static t_class *s_sketchpng_class;

static void send_floats(t_object *sk, const char *sel, int n, const double *v)
{
    t_atom a[12];
    for (int i = 0; i < n; i++)
        atom_setfloat(a + i, v[i]);
    object_method_typed(sk, gensym(sel), n, a, NULL);
}

/* The pixel's red, green and blue in 0 ... 255; 0 when it cannot be read. */
static int read_pixel(t_object *sk, int x, int y, unsigned char *rgb)
{
    t_atom at[2], rv;
    atom_setlong(at, x);
    atom_setlong(at + 1, y);
    atom_setobj(&rv, NULL);
    object_method_typed(sk, gensym("getpixel"), 2, at, &rv);
    t_atomarray *arr = (t_atomarray *)atom_getobj(&rv);
    if (!arr)
        return 0;
    kro_int n = 0;
    t_atom *v = NULL;
    atomarray_getatoms(arr, &n, &v);
    for (int c = 0; c < 3 && n == 4; c++) {
        double f = atom_getfloat(v + c);
        rgb[c] = (unsigned char)(f <= 0 ? 0 : f >= 1 ? 255 : (int)(f * 255 + 0.5));
    }
    object_free(arr);
    return n == 4;
}

/* ==== PNG =================================================================== */

static unsigned long crc_update(unsigned long crc, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
    }
    return crc;
}

static void put32(unsigned char *p, unsigned long v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* Appends a chunk (length, type, data, CRC) at out; the bytes written. */
static size_t put_chunk(unsigned char *out, const char *type, const unsigned char *data, size_t n)
{
    put32(out, (unsigned long)n);
    memcpy(out + 4, type, 4);
    if (n)
        memcpy(out + 8, data, n);
    put32(out + 8 + n, crc_update(0xFFFFFFFFUL, out + 4, n + 4) ^ 0xFFFFFFFFUL);
    return n + 12;
}

#define ROW (1 + SIDE * 3)         /* filter byte and RGB */
#define RAW (ROW * SIDE)           /* one stored block: below 65536 */
#define ZLIB (2 + 5 + RAW + 4)     /* header, block header, data, Adler-32 */

/* The PNG file of the rows (ROW bytes each, filter 0 first) into out; its size. */
static size_t make_png(const unsigned char *raw, unsigned char *out)
{
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    unsigned char header[13] = {0};
    static unsigned char z[ZLIB];
    size_t n = 0;
    memcpy(out, signature, 8);
    n = 8;
    put32(header, SIDE);
    put32(header + 4, SIDE);
    header[8] = 8; /* bits per sample */
    header[9] = 2; /* RGB */
    n += put_chunk(out + n, "IHDR", header, sizeof header);
    z[0] = 0x78;
    z[1] = 0x01;
    z[2] = 1; /* the last block, stored */
    z[3] = (unsigned char)(RAW & 0xFF);
    z[4] = (unsigned char)(RAW >> 8);
    z[5] = (unsigned char)(~RAW & 0xFF);
    z[6] = (unsigned char)((~RAW >> 8) & 0xFF);
    memcpy(z + 7, raw, RAW);
    unsigned long a = 1, b = 0;
    for (size_t i = 0; i < RAW; i++) {
        a = (a + raw[i]) % 65521;
        b = (b + a) % 65521;
    }
    put32(z + 7 + RAW, (b << 16) | a);
    n += put_chunk(out + n, "IDAT", z, ZLIB);
    n += put_chunk(out + n, "IEND", NULL, 0);
    return n;
}

/* ==== The object ============================================================= */

static void draw(t_object *sk)
{
    const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1}, green[3] = {0, 0.6, 0.2}, yellow[3] = {0.9, 0.8, 0};
    const double quad[12] = {-0.9, -0.5, 0, -0.1, -0.5, 0, -0.1, 0.5, 0, -0.9, 0.5, 0};
    const double tri[9] = {-0.6, 0.6, 0, 0.2, 0.95, 0, 0.6, 0.55, 0};
    const double centre[3] = {0.5, 0, 0}, radius[1] = {0.3};
    const double frame[12] = {-0.95, -0.95, 0, 0.95, -0.95, 0, 0.95, -0.7, 0, -0.95, -0.7, 0};
    send_floats(sk, "glcolor", 3, red);
    send_floats(sk, "quad", 12, quad);
    send_floats(sk, "glcolor", 3, blue);
    send_floats(sk, "moveto", 3, centre);
    send_floats(sk, "circle", 1, radius);
    send_floats(sk, "glcolor", 3, green);
    send_floats(sk, "tri", 9, tri);
    send_floats(sk, "glcolor", 3, yellow);
    send_floats(sk, "framequad", 12, frame);
}

static void sketchpng_bang(t_sketchpng *x)
{
    (void)x;
    static unsigned char raw[RAW], png[8 + 25 + 12 + ZLIB + 12];
    t_atom size[2];
    atom_setlong(size, SIDE);
    atom_setlong(size + 1, SIDE);
    t_object *sk = (t_object *)object_new_typed(gensym("nobox"), gensym("sketch"), 2, size);
    if (!sk) {
        post("sketchpng: no sketch");
        return;
    }
    draw(sk);
    int read = 1;
    for (int y = 0; y < SIDE; y++) {
        raw[y * ROW] = 0;
        for (int x = 0; x < SIDE && read; x++)
            read = read_pixel(sk, x, y, raw + y * ROW + 1 + x * 3);
    }
    object_free(sk);
    if (!read) {
        post("sketchpng: a pixel could not be read");
        return;
    }
    const size_t n = make_png(raw, png);
    int16_t folder = 0;
    t_filehandle f = NULL;
    t_ptr_size count = (t_ptr_size)n;
    t_symbol *document = x->p_patcher ? jpatcher_get_filepath(x->p_patcher) : NULL;
    char leaf[KRO_FILENAME_MAX];
    int16_t docfolder = 0;
    if (!document || !*document->s_name || path_frompathname(document->s_name, &docfolder, leaf) != 0 ||
        path_createfolder(docfolder, "sketchpng", &folder) != 0 ||
        path_createsysfile("sketch.png", folder, 0, &f) != 0 || !f) {
        post("sketchpng: the file could not be made");
        return;
    }
    int16_t err = sysfile_write(f, &count, png);
    if (!err)
        err = sysfile_seteof(f, (t_filepos)n);
    sysfile_close(f);
    if (err || count != (t_ptr_size)n)
        post("sketchpng: the file could not be written");
    else
        post("sketchpng: wrote %d %d", SIDE, SIDE);
}

static void *sketchpng_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    t_sketchpng *x = (t_sketchpng *)object_alloc(s_sketchpng_class);
    if (x)
        x->p_patcher = (t_object *)gensym("#P")->s_thing;
    return x;
}

int main(void *bundle)
{
    (void)bundle;
    t_class *c = class_new("sketchpng", (method)sketchpng_new, NULL, sizeof(t_sketchpng), NULL, A_GIMME, 0);
    class_addmethod(c, (method)sketchpng_bang, "bang", 0);
    class_register(gensym("box"), c);
    s_sketchpng_class = c;
    return 0;
}
