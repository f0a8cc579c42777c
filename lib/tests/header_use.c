/* Uses every kind of declaration of varnol.h, so that compiling it checks
 * the header in the language it is compiled as. */
#include <varnol.h>

static int cancel_nothing(void *context, varnol_u64 done, varnol_u64 total) {
    (void)context;
    return done > total;
}

int header_use(const char *archive);

int header_use(const char *archive) {
    varnol_callbacks callbacks = {0, 0, 0};
    varnol_set *set = 0;
    varnol_entry entry;
    varnol_frame frame;
    varnol_layer layer;
    varnol_status status;
    const char *paths[1];
    paths[0] = archive;
    callbacks.progress = cancel_nothing;
    status = varnol_set_open(paths, 1, &callbacks, &set);
    if (status != VARNOL_OK) return (int)status;
    status = varnol_set_entry(set, 0, &entry);
    varnol_set_close(set);
    frame.width = 0;
    layer.x = 0;
    return (int)status + frame.width + layer.x + (int)(entry.flags & VARNOL_ENTRY_DIRECTORY) +
           VARNOL_VERSION_MAJOR;
}
