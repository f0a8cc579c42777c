// The bridge between the engine's reporter and the C API's callbacks: every
// report becomes one message line in the program's words, progress goes to
// the caller's callback, and its non-zero return cancels.
#pragma once

#include <string>

#include "archive/archive_reader.h"
#include "archive/archive_update.h"
#include "archive/reporter.h"
#include "lib/include/varnol.h"

namespace varnol {

class LibraryReporter {
public:
    explicit LibraryReporter(const varnol_callbacks* callbacks = nullptr);
    LibraryReporter(const LibraryReporter&) = delete;
    LibraryReporter& operator=(const LibraryReporter&) = delete;

    // A reporter that points at this object, which must outlive it.
    Reporter reporter();
    // Hands a line of the library's own to the caller as a report would be.
    void message(const std::string& line);

    const std::string& lastMessage() const { return lastMessage_; }
    bool hasReport() const { return hasReport_; }
    ReportKind lastKind() const { return lastKind_; }
    bool cancelled() const { return cancelled_; }
    uint64_t count(ReportKind kind) const;
    void forget();

    // What a failed open, or an update that ended so, means to the caller.
    varnol_status statusOf(OpenResult result) const;
    varnol_status statusOf(UpdateResult result) const;
    // The status the last report stands for.
    varnol_status lastReportStatus(varnol_status fallback) const;

private:
    void take(const Report& report);

    varnol_callbacks callbacks_{};
    std::string lastMessage_;
    bool hasReport_ = false;
    ReportKind lastKind_ = ReportKind::archiveNotFound;
    bool cancelled_ = false;
    bool leftInvalid_ = false;
    uint64_t removed_ = 0;
    uint64_t damaged_ = 0;
};

// The C API's handles and functions never let an exception out.
template <typename Work>
varnol_status guarded(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return VARNOL_ERROR_NO_MEMORY;
    } catch (...) {
        return VARNOL_ERROR_IO;
    }
}

}  // namespace varnol
