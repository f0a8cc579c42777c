// Reports kept for later: a report's texts live only for its call, so one
// told when its turn comes (an entry's, in table order) keeps copies.
#pragma once

#include <string>
#include <vector>

#include "archive/kept_report.h"
#include "archive/reporter.h"

namespace varnol {

// One report kept with copies of its texts.
using HeldReport = KeptReport;

// A reporter that appends a copy of every report to into (which must
// outlive it); without room for one, that report is lost.
Reporter holdingReporter(std::vector<HeldReport>& into);
// Tells the held reports to reporter, in the order they came.
void tellHeld(const Reporter& reporter, const std::vector<HeldReport>& held);

}  // namespace varnol
