// A copy of a report that outlives the call it came with: the texts it
// points to are copied with it. For a caller that tells reports later and
// in an order of its own (reads done ahead on other threads).
#pragma once

#include <string>

#include "archive/reporter.h"

namespace varnol {

class KeptReport {
public:
    // Copies the report's texts (may throw std::bad_alloc).
    explicit KeptReport(const Report& report)
        : report_(report),
          file_(textOf(report.file)),
          entry_(textOf(report.entry)),
          detail_(textOf(report.detail)),
          hasFile_(report.file != nullptr),
          hasEntry_(report.entry != nullptr),
          hasDetail_(report.detail != nullptr) {
        report_.file = nullptr;
        report_.entry = nullptr;
        report_.detail = nullptr;
    }

    // The report again; its texts point into this copy, for as long as it
    // lives where it is.
    Report report() const {
        Report again = report_;
        again.file = hasFile_ ? file_.c_str() : nullptr;
        again.entry = hasEntry_ ? entry_.c_str() : nullptr;
        again.detail = hasDetail_ ? detail_.c_str() : nullptr;
        return again;
    }

    // The copied texts; empty where the report had none.
    const std::string& fileText() const { return file_; }
    const std::string& entryText() const { return entry_; }
    const std::string& detailText() const { return detail_; }

private:
    static std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

    Report report_;  // without its texts: they are the copies below
    std::string file_;
    std::string entry_;
    std::string detail_;
    bool hasFile_;
    bool hasEntry_;
    bool hasDetail_;
};

}  // namespace varnol
