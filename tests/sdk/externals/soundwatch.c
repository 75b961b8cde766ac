/*
 * soundwatch.c - a test external for the file services seen from a
 * document: the class "soundwatch" answers "bang" by making the folder
 * "soundwatch" in its document's folder, the one folder a document's work
 * may write in (dated ten seconds back, so that
 * the next change is later whatever the file system's clock), watching it,
 * and writing "six.wav" there: a six-channel 16-bit WAVE header from
 * sndfile_writeheader and four frames whose sample k of frame f is
 * (6 f + k) * 100. It posts what sndfile_info reads of the file (channels,
 * bytes per sample, data offset, encoding); when the watcher reports the
 * folder, it posts "filechanged" and sends "quit" to "kro".
 */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "kro.h"

#define FRAMES 4
#define CHANNELS 6

typedef struct _soundwatch {
    t_object s_obj;        /* header */
    t_object *s_watcher;   /* the folder's watcher, or null; owned */
    t_object *s_patcher;   /* its patcher, or null; not owned */
} t_soundwatch;

static t_class *s_class;

static void *soundwatch_new(void)
{
    t_soundwatch *x = (t_soundwatch *)object_alloc(s_class);
    if (x) {
        x->s_watcher = NULL;
        x->s_patcher = (t_object *)gensym("#P")->s_thing;
    }
    return x;
}

static void soundwatch_free(t_soundwatch *x)
{
    if (x->s_watcher)
        object_free(x->s_watcher);
}

/* The path id of the folder of the document of patcher, or 0. */
static int16_t document_folder(t_object *patcher)
{
    t_symbol *file = patcher ? jpatcher_get_filepath(patcher) : NULL;
    char leaf[KRO_FILENAME_MAX];
    int16_t folder = 0;
    if (!file || !*file->s_name || path_frompathname(file->s_name, &folder, leaf) != 0)
        return 0;
    return folder;
}

/* Makes the folder in the document's folder, dated ten seconds back: its
 * path id, or 0. */
static int16_t make_folder(t_object *patcher)
{
    char full[KRO_PATH_MAX], native[KRO_PATH_MAX];
    int16_t document = document_folder(patcher);
    int16_t folder = 0;
    if (!document || path_createfolder(document, "soundwatch", &folder) != 0 ||
        path_topathname(folder, "", full) != 0 ||
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_FORM_NATIVE) != 0)
        return 0;
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(NULL) - 10, 0}};
    utimensat(AT_FDCWD, native, times, 0);
    return folder;
}

static void write_sound(int16_t folder)
{
    int16_t samples[FRAMES * CHANNELS];
    for (int i = 0; i < FRAMES * CHANNELS; i++)
        samples[i] = (int16_t)(i * 100);
    t_filehandle f = NULL;
    if (path_createsysfile("six.wav", folder, KRO_FOURCC('W', 'A', 'V', 'E'), &f) != 0)
        return;
    sndfile_writeheader(f, KRO_FOURCC('W', 'A', 'V', 'E'), sizeof samples, CHANNELS, 2, 44100,
                        KRO_FOURCC('N', 'O', 'N', 'E'));
    t_ptr_size count = sizeof samples;
    sysfile_write(f, &count, samples);
    sysfile_close(f);
}

static void soundwatch_bang(t_soundwatch *x)
{
    int16_t folder = make_folder(x->s_patcher);
    if (!folder) {
        error("soundwatch: no folder");
        return;
    }
    x->s_watcher = filewatcher_new(&x->s_obj, folder, "");
    filewatcher_start(x->s_watcher);
    write_sound(folder);
    t_sndfileinfo info;
    memset(&info, 0, sizeof info);
    if (sndfile_info("six.wav", folder, 0, &info) != 0) {
        error("soundwatch: sndfile_info failed");
        return;
    }
    char encoding[5] = {(char)(info.sf_comptype >> 24), (char)(info.sf_comptype >> 16),
                        (char)(info.sf_comptype >> 8), (char)info.sf_comptype, 0};
    post("%d %d %d %s", (int)info.sf_channels, (int)info.sf_samplesize, (int)info.sf_dataoffset, encoding);
}

static void soundwatch_filechanged(t_soundwatch *x, const char *name, kro_word path)
{
    (void)name;
    (void)path;
    filewatcher_stop(x->s_watcher);
    post("filechanged");
    t_object *kro = gensym("kro")->s_thing;
    if (kro)
        object_method_typed(kro, gensym("quit"), 0, NULL, NULL);
}

int main(void *bundle)
{
    (void)bundle;
    s_class = class_new("soundwatch", (method)soundwatch_new, (method)soundwatch_free, sizeof(t_soundwatch), NULL, 0);
    class_addmethod(s_class, (method)soundwatch_bang, "bang", 0);
    class_addmethod(s_class, (method)soundwatch_filechanged, "filechanged", A_CANT, 0);
    class_register(gensym("box"), s_class);
    return 0;
}
