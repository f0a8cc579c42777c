/* Builds a patch archive (index version 2) from files on disk.
 *
 *   make_patch OUTPUT.gpf ENTRY-NAME FILE [ENTRY-NAME FILE]...
 */
#include <stdio.h>
#include <stdlib.h>

#include <varnol.h>

/* The whole file in a buffer from malloc; null when it cannot be read. */
static unsigned char *read_file(const char *path, size_t *length) {
    FILE *file = fopen(path, "rb");
    unsigned char *data = 0;
    long size;
    if (file == 0) return 0;
    /* Both seeks and ftell must succeed, otherwise data stays null; the second seek puts the
       position back at the start for the read. */
    if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* The extra byte keeps the request above zero for an empty file, so an empty file still
           gives a buffer and null is left to mean failure. */
        data = (unsigned char *)malloc((size_t)size + 1);
        if (data != 0 && fread(data, 1, (size_t)size, file) != (size_t)size) {
            free(data);
            data = 0;
        }
        *length = (size_t)size;
    }
    fclose(file);
    return data;
}

int main(int argc, char **argv) {
    varnol_writer *writer = 0;
    varnol_status status;
    int i;
    /* The program name and OUTPUT make two, and each pair adds two, so a valid argc is even: one
       pair gives 4, while 5 leaves an ENTRY-NAME without its FILE. */
    if (argc < 4 || argc % 2 != 0) {
        fprintf(stderr, "usage: %s OUTPUT.gpf ENTRY-NAME FILE [ENTRY-NAME FILE]...\n", argv[0]);
        return 2;
    }
    status = varnol_writer_create(argv[1], 2, 0, &writer);
    if (status != VARNOL_OK) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], varnol_error_message(status));
        return 1;
    }
    for (i = 2; i + 1 < argc; i += 2) {
        size_t length = 0;
        unsigned char *data = read_file(argv[i + 1], &length);
        /* An empty file passes this test with length 0 and is added like the others. */
        if (data == 0) {
            fprintf(stderr, "%s: can not read %s\n", argv[0], argv[i + 1]);
            varnol_writer_discard(writer);
            return 1;
        }
        status = varnol_writer_add(writer, argv[i], data, length);
        /* Freed before the status is looked at, so success and failure both release the buffer. */
        free(data);
        if (status != VARNOL_OK) {
            fprintf(stderr, "%s: %s: %s\n", argv[0], argv[i], varnol_error_message(status));
            varnol_writer_discard(writer);
            return 1;
        }
    }
    status = varnol_writer_finish(writer);
    if (status != VARNOL_OK) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], varnol_error_message(status));
        return 1;
    }
    return 0;
}
