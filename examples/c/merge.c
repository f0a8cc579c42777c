/* Merges a patch into an archive in place, with a progress bar on standard
 * error. Interrupted or cancelled, the archive is left as it was.
 *
 *   merge PATCH.gpf TARGET.grf
 */
#include <stdio.h>

#include <varnol.h>

static int show_progress(void *context, varnol_u64 done, varnol_u64 total) {
    int filled = total == 0 ? 40 : (int)(done * 40 / total);
    int i;
    (void)context;
    fputc('\r', stderr);
    fputc('[', stderr);
    for (i = 0; i < 40; ++i) fputc(i < filled ? '#' : '.', stderr);
    fprintf(stderr, "] %lu/%lu", (unsigned long)done, (unsigned long)total);
    fflush(stderr);
    return 0; /* non-zero would cancel */
}

static void print_line(void *context, const char *line) {
    (void)context;
    fprintf(stderr, "\n%s\n", line);
}

int main(int argc, char **argv) {
    varnol_callbacks callbacks = {0, 0, 0};
    varnol_status status;
    if (argc != 3) {
        fprintf(stderr, "usage: %s PATCH TARGET\n", argv[0]);
        return 2;
    }
    callbacks.progress = show_progress;
    callbacks.message = print_line;
    status = varnol_merge(argv[1], argv[2], &callbacks);
    fputc('\n', stderr);
    if (status != VARNOL_OK) {
        fprintf(stderr, "%s: %s\n", argv[0], varnol_error_message(status));
        return 1;
    }
    return 0;
}
