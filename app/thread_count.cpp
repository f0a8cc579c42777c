#include <cstdlib>

#include "app/commands.h"

namespace varnol {

unsigned threadsFromEnvironment() {
    const char* text = std::getenv("VARNOL_THREADS");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 256) return 0;  // not a count we take: one per core
    return static_cast<unsigned>(value);
}

}  // namespace varnol
