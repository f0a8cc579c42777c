/* libvarnol: reading, writing and updating GRF/GPF/PAK archives and
 * decoding SPR and ACT sprite files, through plain C types.
 *
 * Usable from C89, C++ and any foreign-function interface: every type is a
 * plain struct, an enum of int size or an opaque handle; every call returns
 * a varnol_status (whose values never change) and nothing is ever printed.
 *
 * Threads: the library keeps no global state. A handle (varnol_set,
 * varnol_writer, varnol_sprite, varnol_animation) is used by one thread at
 * a time; two handles may be used on two threads at once, even on the same
 * archive files for reading. A decoded sprite or animation that no thread
 * changes may be read from several threads at once. The callbacks of a call
 * are called on the thread that made it.
 *
 * Names: entry names are the bytes stored in the archive (EUC-KR, with
 * backslash separators), NUL-terminated. varnol_name_to_utf8 and
 * varnol_name_from_utf8 convert them.
 *
 * Messages: the problems a call meets are handed, one line each and in the
 * words the varnol program prints, to the message callback; the last one is
 * also kept by the handle concerned (varnol_set_message).
 */
#ifndef VARNOL_H
#define VARNOL_H

#include <stddef.h>

#define VARNOL_VERSION_MAJOR 1
#define VARNOL_VERSION_MINOR 0
#define VARNOL_VERSION_PATCH 0

#if defined(_WIN32)
#  if defined(VARNOL_BUILDING)
#    define VARNOL_API __declspec(dllexport)
#  elif defined(VARNOL_STATIC)
#    define VARNOL_API
#  else
#    define VARNOL_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && defined(VARNOL_BUILDING)
#  define VARNOL_API __attribute__((visibility("default")))
#else
#  define VARNOL_API
#endif

/* An unsigned integer of 64 bits (byte counts, progress steps). */
#if defined(_MSC_VER)
typedef unsigned __int64 varnol_u64;
#elif defined(__GNUC__)
__extension__ typedef unsigned long long varnol_u64;
#else
typedef unsigned long long varnol_u64;
#endif
/* An unsigned integer of 32 bits (lengths and offsets inside an archive). */
typedef unsigned int varnol_u32;

#ifdef __cplusplus
extern "C" {
#endif

/* The result of every call. The values are stable. */
typedef enum varnol_status {
    VARNOL_OK = 0,
    VARNOL_ERROR_ARGUMENT = 1,        /* a null pointer, or a value out of range */
    VARNOL_ERROR_NOT_FOUND = 2,       /* no such file, or no entry of that name */
    VARNOL_ERROR_NOT_ARCHIVE = 3,     /* the file is not an archive */
    VARNOL_ERROR_DAMAGED = 4,         /* an index or an entry cannot be read */
    VARNOL_ERROR_IO = 5,              /* a read or a write of a file failed */
    VARNOL_ERROR_NO_MEMORY = 6,       /* not enough memory */
    VARNOL_ERROR_BUSY = 7,            /* another program is updating the archive */
    VARNOL_ERROR_CANCELLED = 8,       /* the progress callback asked to stop */
    VARNOL_ERROR_UNSUPPORTED = 9,     /* an archive or file of a kind this call does not handle */
    VARNOL_ERROR_BUFFER_TOO_SMALL = 10, /* the caller's buffer is too small; the length needed is given */
    VARNOL_ERROR_REFUSED = 11,        /* the work was refused and nothing is changed */
    VARNOL_ERROR_NOT_DECODED = 12,    /* the bytes are not a sprite or animation that can be decoded */
    VARNOL_ERROR_PARTIAL = 13         /* done, but some entries could not be read and were left out */
} varnol_status;

/* A fixed text for a status ("no such file or entry", ...). The words of
 * the very problem met are given to the message callback and kept by the
 * handle (varnol_set_message). */
VARNOL_API const char *varnol_error_message(varnol_status status);

/* The library's version as "MAJOR.MINOR.PATCH". */
VARNOL_API const char *varnol_version(void);

/* Callbacks of long work. Any member may be null; the whole struct may be
 * null where a call takes one. */
typedef struct varnol_callbacks {
    void *context;
    /* done of total steps (bytes for a repack). A non-zero return cancels
     * a merge, a subtraction or an extraction: an update in place is then
     * rolled back, so the archive is left as it was, and the call returns
     * VARNOL_ERROR_CANCELLED; a cancel at the last step comes too late and
     * the work is done. A repack or a verification runs to its end. */
    int (*progress)(void *context, varnol_u64 done, varnol_u64 total);
    /* One line the work reports (a problem or a notice), in the program's
     * words, without its newline; entry names in it are their stored bytes. */
    void (*message)(void *context, const char *line);
} varnol_callbacks;

/* ---- names ---------------------------------------------------------- */

/* Converts a stored name to UTF-8 (and back). *needed gets the bytes the
 * result takes with its NUL; VARNOL_ERROR_BUFFER_TOO_SMALL when capacity is
 * less, VARNOL_ERROR_ARGUMENT when the name does not convert. */
VARNOL_API varnol_status varnol_name_to_utf8(const char *stored, char *buffer, size_t capacity, size_t *needed);
VARNOL_API varnol_status varnol_name_from_utf8(const char *utf8, char *buffer, size_t capacity, size_t *needed);

/* ---- reading a set of archives --------------------------------------- */

typedef struct varnol_set varnol_set;

/* One record of the set's entry table. name points into the set and stays
 * valid until the set changes (another archive added, an update) or ends. */
typedef struct varnol_entry {
    const char *name;            /* the stored name bytes, NUL-terminated */
    varnol_u32 stored_length;    /* the compressed length */
    varnol_u32 aligned_length;   /* the bytes it takes in its archive */
    varnol_u32 real_length;      /* the length of its data */
    varnol_u32 offset;           /* where its bytes start in its archive */
    unsigned int flags;          /* 2: a directory */
    unsigned int archive_index;  /* which archive of the set holds it, from 0 */
} varnol_entry;

#define VARNOL_ENTRY_DIRECTORY 2u

/* Opens count archives as one set: among equal names the later archive
 * wins. VARNOL_ERROR_PARTIAL: the set is open, but an index was damaged and
 * only the entries before the damage are in it. On any other failure *set
 * is null and the reason went to callbacks->message. callbacks (may be
 * null) are kept for the set's later reports. */
VARNOL_API varnol_status varnol_set_open(const char *const *paths, size_t count, const varnol_callbacks *callbacks,
                                         varnol_set **set);
/* Adds one more archive to the set. With VARNOL_ERROR_PARTIAL (a damaged
 * index) or VARNOL_ERROR_NO_MEMORY (no room for its index) it is in the set
 * with the entries that could be read, if any. */
VARNOL_API varnol_status varnol_set_add(varnol_set *set, const char *path);
VARNOL_API void varnol_set_close(varnol_set *set);
/* The last message the set reported ("" when none). */
VARNOL_API const char *varnol_set_message(const varnol_set *set);

VARNOL_API size_t varnol_set_archive_count(const varnol_set *set);
/* The entries in table order (sorted by name bytes), duplicates included. */
VARNOL_API size_t varnol_set_entry_count(const varnol_set *set);
VARNOL_API varnol_status varnol_set_entry(const varnol_set *set, size_t position, varnol_entry *entry);
/* The entry of exactly that stored name that wins (the later archive's). */
VARNOL_API varnol_status varnol_set_find(const varnol_set *set, const char *name, varnol_entry *entry);

/* Reads an entry's data into the caller's buffer. *length gets its length;
 * VARNOL_ERROR_BUFFER_TOO_SMALL (nothing read) when capacity is less. */
VARNOL_API varnol_status varnol_set_read(varnol_set *set, const char *name, void *buffer, size_t capacity,
                                         size_t *length);
/* Reads an entry's data into the set's own buffer: *data stays valid until
 * the next read of this set or its end. */
VARNOL_API varnol_status varnol_set_read_owned(varnol_set *set, const char *name, const unsigned char **data,
                                               size_t *length);

/* Extracts entries into folder (which must exist), recreating their paths
 * as the program does: a ".." component never climbs, empty and "."
 * components are dropped, nothing is written through a symbolic link.
 * names: count stored names, or null for every file entry. With overwrite 0
 * an existing file is kept. Progress counts the entries; a cancel keeps the
 * files already written. Returns VARNOL_ERROR_PARTIAL when some entries
 * were not extracted. */
VARNOL_API varnol_status varnol_set_extract(varnol_set *set, const char *folder, const char *const *names,
                                            size_t count, int overwrite);

/* ---- writing a new archive -------------------------------------------- */

typedef struct varnol_writer varnol_writer;

/* Creates (or empties) the archive at path with an index of version 1 or 2. */
VARNOL_API varnol_status varnol_writer_create(const char *path, int version, const varnol_callbacks *callbacks,
                                              varnol_writer **writer);
/* Compresses and appends one file entry under the stored name. */
VARNOL_API varnol_status varnol_writer_add(varnol_writer *writer, const char *name, const void *data,
                                           size_t length);
/* Writes the index and closes the archive; the writer is freed either way.
 * An archive that cannot be completed is removed. */
VARNOL_API varnol_status varnol_writer_finish(varnol_writer *writer);
/* Frees the writer without finishing; the file it made is removed (only
 * ever a regular file). */
VARNOL_API void varnol_writer_discard(varnol_writer *writer);

/* ---- updating an archive in place ------------------------------------- */
/* A merge and a subtraction change the archive in place through the update
 * journal, a repack writes the new archive beside it and replaces it only
 * once complete: a crash, a power loss or a cancel leaves the archive either
 * as it was or as it is made to be. An archive an interrupted update left
 * is put back from its journal by the next call that opens it. Another
 * program updating the same archive gives VARNOL_ERROR_BUSY. */

/* Merges every file entry of patch into target. */
VARNOL_API varnol_status varnol_merge(const char *patch, const char *target, const varnol_callbacks *callbacks);
/* Removes from target the file entries that other holds too: mode 1 by
 * name, mode 2 only those whose data is identical. *removed (may be null)
 * gets how many. */
VARNOL_API varnol_status varnol_subtract(const char *target, const char *other, int mode,
                                         const varnol_callbacks *callbacks, varnol_u64 *removed);
/* Rewrites a GRF/GPF archive compactly; with drop_damaged, damaged entries
 * are left out instead of refusing. */
VARNOL_API varnol_status varnol_repack(const char *path, int drop_damaged, const varnol_callbacks *callbacks);
/* Reads every file entry of the archives; *damaged (may be null) gets how
 * many cannot be read. VARNOL_ERROR_DAMAGED when any. */
VARNOL_API varnol_status varnol_verify(const char *const *paths, size_t count, const varnol_callbacks *callbacks,
                                       varnol_u64 *damaged);

/* ---- SPR sprites --------------------------------------------------------- */

typedef struct varnol_sprite varnol_sprite;

typedef struct varnol_frame {
    int width;
    int height;
    const unsigned char *rgba;  /* width x height pixels: red, green, blue, alpha; rows top down */
} varnol_frame;

VARNOL_API varnol_status varnol_sprite_decode(const void *bytes, size_t size, varnol_sprite **sprite);
VARNOL_API void varnol_sprite_free(varnol_sprite *sprite);
/* Indexed frames first, then the RGBA frames. */
VARNOL_API int varnol_sprite_frame_count(const varnol_sprite *sprite);
VARNOL_API int varnol_sprite_indexed_count(const varnol_sprite *sprite);
VARNOL_API varnol_status varnol_sprite_frame(const varnol_sprite *sprite, int number, varnol_frame *frame);
/* The 256 palette entries as stored: red, green, blue, reserved; 1024 bytes. */
VARNOL_API const unsigned char *varnol_sprite_palette(const varnol_sprite *sprite);

/* ---- ACT animations ------------------------------------------------------ */

typedef struct varnol_animation varnol_animation;

typedef struct varnol_layer {
    int x;
    int y;
    int sprite_number;   /* -1: none */
    int mirror;
    unsigned char red, green, blue, alpha;
    float x_scale;
    float y_scale;
    int rotation;
    int sprite_type;
    int has_size;        /* width and height are stored (version 0x205) */
    int width;
    int height;
} varnol_layer;

VARNOL_API varnol_status varnol_animation_decode(const void *bytes, size_t size, varnol_animation **animation);
VARNOL_API void varnol_animation_free(varnol_animation *animation);
VARNOL_API unsigned int varnol_animation_version(const varnol_animation *animation);
VARNOL_API int varnol_animation_action_count(const varnol_animation *animation);
/* -1 for an action out of range, and likewise below. */
VARNOL_API int varnol_animation_frame_count(const varnol_animation *animation, int action);
VARNOL_API int varnol_animation_layer_count(const varnol_animation *animation, int action, int frame);
VARNOL_API varnol_status varnol_animation_layer(const varnol_animation *animation, int action, int frame, int layer,
                                                varnol_layer *out);
/* Milliseconds each frame of the action is shown; 0 when out of range. */
VARNOL_API float varnol_animation_frame_delay(const varnol_animation *animation, int action);
/* The anchor point of a frame (0, 0 when it has none). */
VARNOL_API varnol_status varnol_animation_anchor(const varnol_animation *animation, int action, int frame, int *x,
                                                 int *y);
/* The sound event index of a frame, the number of events and an event's
 * name (null when out of range). */
VARNOL_API int varnol_animation_event_index(const varnol_animation *animation, int action, int frame);
VARNOL_API int varnol_animation_event_count(const varnol_animation *animation);
VARNOL_API const char *varnol_animation_event_name(const varnol_animation *animation, int index);

/* Rewrites the ACT file at path in place, as quillet does: -m multiplies
 * every layer's positions and scales by x and y; -c sets the colour bytes
 * (a negative value keeps that byte, values above 255 become 255). The file
 * is replaced whole or not at all. */
VARNOL_API varnol_status varnol_act_scale(const char *path, float x, float y, const varnol_callbacks *callbacks);
VARNOL_API varnol_status varnol_act_colour(const char *path, int alpha, int blue, int green, int red,
                                           const varnol_callbacks *callbacks);

#ifdef __cplusplus
}
#endif

#endif /* VARNOL_H */
