// One loop shared by several threads: body(i) runs once for every i in
// [0, count), the items taken in order by whichever thread is free. The
// caller's thread works too; the others are workers of a pool made for the
// loop (threads - 1 of them, fewer when the system refuses more, none for a
// single item). threads 0 means one per core. Returns when every item is
// done. body must not throw.
#pragma once

#include <cstddef>
#include <functional>

namespace varnol {

void forEachShared(size_t count, unsigned threads, const std::function<void(size_t)>& body);

}  // namespace varnol
