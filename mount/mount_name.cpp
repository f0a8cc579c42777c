/*
 * Shows a stored component through displayTextEscaping, with '%' and '/' escaped.
 */
#include "mount/mount_name.h"

#include "names/shown_name.h"

namespace varnol::mount {

std::string shownComponent(const std::string& stored) { return names::displayTextEscaping(stored, "%/"); }

}  // namespace varnol::mount
