#include "extraction/held_report.h"

#include <new>
#include <utility>

namespace {

void hold(void* context, const Report& event) {
    auto& into = *static_cast<std::vector<HeldReport>*>(context);
    try {
        HeldReport held{event, event.file ? event.file : "", event.entry ? event.entry : "",
                        event.detail ? event.detail : ""};
        into.push_back(std::move(held));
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
    for (const HeldReport& one : held) {
        Report event = one.report;
        event.file = one.report.file ? one.file.c_str() : nullptr;
        event.entry = one.report.entry ? one.entry.c_str() : nullptr;
        event.detail = one.report.detail ? one.detail.c_str() : nullptr;
        report(reporter, event);
    }
}
