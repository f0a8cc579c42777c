/* Extracts one entry of an archive into a folder, recreating its path.
 *
 *   extract_one ARCHIVE ENTRY FOLDER
 */
#include <stdio.h>

#include <varnol.h>

int main(int argc, char **argv) {
    varnol_set *set = 0;
    varnol_status status;
    const char *names[1];
    if (argc != 4) {
        fprintf(stderr, "usage: %s ARCHIVE ENTRY FOLDER\n", argv[0]);
        return 2;
    }
    status = varnol_set_open((const char *const *)(argv + 1), 1, 0, &set);
    if (status != VARNOL_OK) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], varnol_error_message(status));
        return 1;
    }
    names[0] = argv[2];
    status = varnol_set_extract(set, argv[3], names, 1, 1);
    if (status != VARNOL_OK) fprintf(stderr, "%s: %s\n", argv[0], varnol_set_message(set));
    varnol_set_close(set);
    return status == VARNOL_OK ? 0 : 1;
}
