/* Lists the entries of one or more archives (the later ones win), with
 * their names in UTF-8 and their lengths.
 *
 *   list ARCHIVE...
 */
#include <stdio.h>
#include <stdlib.h>

#include <varnol.h>

static void print_line(void *context, const char *line) {
    (void)context;
    fprintf(stderr, "%s\n", line);
}

int main(int argc, char **argv) {
    varnol_callbacks callbacks = {0, 0, 0};
    varnol_set *set = 0;
    varnol_status status;
    size_t i;
    if (argc < 2) {
        fprintf(stderr, "usage: %s ARCHIVE...\n", argv[0]);
        return 2;
    }
    callbacks.message = print_line;
    status = varnol_set_open((const char *const *)(argv + 1), (size_t)(argc - 1), &callbacks, &set);
    if (status != VARNOL_OK) {
        fprintf(stderr, "%s: %s\n", argv[0], varnol_error_message(status));
        return 1;
    }
    for (i = 0; i < varnol_set_entry_count(set); ++i) {
        varnol_entry entry;
        char name[512];
        size_t needed = 0;
        varnol_set_entry(set, i, &entry);
        if (varnol_name_to_utf8(entry.name, name, sizeof name, &needed) != VARNOL_OK) {
            /* Not EUC-KR: shown as stored. */
            sprintf(name, "%.400s", entry.name);
        }
        printf("%s\t%u\t%s\n", name, entry.real_length,
               (entry.flags & VARNOL_ENTRY_DIRECTORY) ? "directory" : "file");
    }
    varnol_set_close(set);
    return 0;
}
