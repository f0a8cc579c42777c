#include "extraction/held_report.h"

#include <new>

namespace varnol {

namespace {

void hold(void* context, const Report& event) {
    auto& into = *static_cast<std::vector<HeldReport>*>(context);
    try {
        into.emplace_back(event);
    } catch (const std::bad_alloc&) {
        // No room to hold the report: what it was about still fails, unexplained.
    }
}

}  // namespace

Reporter holdingReporter(std::vector<HeldReport>& into) {
    Reporter reporter;
    reporter.context = &into;
    reporter.report = hold;
    return reporter;
}

void tellHeld(const Reporter& reporter, const std::vector<HeldReport>& held) {
    for (const HeldReport& one : held) report(reporter, one.report());
}

}  // namespace varnol
