/*
 * Plans merged reads over a list of spans, loads them into one shared buffer and answers later
 * reads from it. gather fills runs_ and bytes_; source hands out a ByteSource whose context is
 * this object, so readAt can look the runs up on each call. That lookup is a binary search and
 * needs runs_ ordered by start, which the sort in gather provides and dropping a failed run keeps.
 */
#include "archive/stored_runs.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace varnol {

bool StoredRuns::gather(const ByteSource& file, std::vector<FileSpan>& spans) {
    file_ = file;
    runs_.clear();
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [&file](const FileSpan& span) {
                                   // The order matters: only after end > start is known can the
                                   // unsigned subtraction not wrap.
                                   return span.end <= span.start || span.end > file.size ||
                                          span.end - span.start >= kLargestSpan;
                               }),
                spans.end());
    std::sort(spans.begin(), spans.end(), [](const FileSpan& a, const FileSpan& b) { return a.start < b.start; });
    try {
        std::vector<Run> planned;
        size_t total = 0;
        for (const FileSpan& span : spans) {
            if (!planned.empty()) {
                Run& last = planned.back();
                if (span.start <= last.end + kLargestGap && std::max(span.end, last.end) - last.start <= kLongestRun) {
                    if (span.end > last.end) {
                        // Only the growth is added, gap included: [0, 100) then [200, 260) adds
                        // 160, giving one run of 260 bytes.
                        total += static_cast<size_t>(span.end - last.end);
                        last.end = span.end;
                    }
                    continue;
                }
            }
            planned.push_back(Run{span.start, span.end, total});
            total += static_cast<size_t>(span.end - span.start);
        }
        // The buffer never shrinks, so a later gather can reuse it.
        if (bytes_.size() < total) bytes_.resize(total);
        for (const Run& run : planned) {
            if (readSource(file, run.start, bytes_.data() + run.at, static_cast<size_t>(run.end - run.start))) {
                runs_.push_back(run);
            }
        }
    } catch (const std::bad_alloc&) {
        runs_.clear();
        return false;
    }
    return true;
}

ByteSource StoredRuns::source() const {
    ByteSource source;
    source.context = this;
    source.size = file_.size;
    source.readAt = &StoredRuns::readAt;
    return source;
}

bool StoredRuns::readAt(const void* context, uint64_t position, void* buffer, size_t length) {
    const StoredRuns& self = *static_cast<const StoredRuns*>(context);
    // The last run that starts at or before position.
    const auto after = std::upper_bound(self.runs_.begin(), self.runs_.end(), position,
                                        [](uint64_t at, const Run& run) { return at < run.start; });
    if (after != self.runs_.begin()) {
        const Run& run = *(after - 1);
        // Comparing length with what is left of the run avoids position + length, which could
        // overflow.
        if (position < run.end && length <= run.end - position) {
            std::memcpy(buffer, self.bytes_.data() + run.at + (position - run.start), length);
            return true;
        }
    }
    return self.file_.readAt(self.file_.context, position, buffer, length);
}

}  // namespace varnol
