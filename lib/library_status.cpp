// The fixed texts of the statuses and the library's version.
#include "lib/include/varnol.h"

// The # operator turns its argument into text without expanding it first, so
// VARNOL_TEXT(VARNOL_VERSION_MAJOR) would give the macro's name. Passing the numbers through
// VARNOL_VERSION_TEXT expands them before they reach VARNOL_TEXT: 1, 2 and 3 become "1" "." "2"
// "." "3", which the compiler joins into "1.2.3".
#define VARNOL_TEXT(x) #x
#define VARNOL_VERSION_TEXT(major, minor, patch) VARNOL_TEXT(major) "." VARNOL_TEXT(minor) "." VARNOL_TEXT(patch)

extern "C" {

const char* varnol_version(void) {
    return VARNOL_VERSION_TEXT(VARNOL_VERSION_MAJOR, VARNOL_VERSION_MINOR, VARNOL_VERSION_PATCH);
}

// The texts are string literals: they last as long as the program, and the caller must not free or
// change them.
const char* varnol_error_message(varnol_status status) {
    switch (status) {
    case VARNOL_OK: return "done";
    case VARNOL_ERROR_ARGUMENT: return "an argument is missing or out of range";
    case VARNOL_ERROR_NOT_FOUND: return "no such file or entry";
    case VARNOL_ERROR_NOT_ARCHIVE: return "file is not .grf file.";
    case VARNOL_ERROR_DAMAGED: return "the archive or entry is damaged";
    case VARNOL_ERROR_IO: return "a file could not be read or written";
    case VARNOL_ERROR_NO_MEMORY: return "can not memory allocate.";
    case VARNOL_ERROR_BUSY: return "another program is updating it. Nothing is changed.";
    case VARNOL_ERROR_CANCELLED: return "cancelled";
    case VARNOL_ERROR_UNSUPPORTED: return "not a kind of archive or file this call handles";
    case VARNOL_ERROR_BUFFER_TOO_SMALL: return "the buffer is too small";
    case VARNOL_ERROR_REFUSED: return "refused. Nothing is changed.";
    case VARNOL_ERROR_NOT_DECODED: return "not a sprite or animation that can be decoded";
    case VARNOL_ERROR_PARTIAL: return "done, but some entries were left out";
    }
    // Reached for a number outside the listed statuses, which a C caller can pass, so the result
    // is never null.
    return "unknown status";
}

}  // extern "C"
