// varnol with the write-failure hook of platform/file.h switched on: when the
// environment variable VARNOL_FAIL_WRITE holds n, the nth write-type
// operation of the run fails as a full or broken disk would. Standard error
// then says whether that operation was reached:
//   "write operation n failed as asked\n"   it was, and failed
//   "N write operations, none failed\n"     the run did fewer than n
// When VARNOL_STOP_AT holds n instead, the run ends abruptly where the nth
// write-type operation would start (status platform::kStoppedStatus, no
// clean-up at all), as a killed program would; a run that does fewer ends as
// usual. When VARNOL_FAIL_ALLOCATION holds n, the nth checked allocation
// (platform/allocation_faults.h) fails as an exhausted memory would, and
// standard error says so the same way:
//   "allocation n failed as asked\n"        it was reached, and failed
//   "N allocations, none failed\n"          the run checked fewer than n
#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "platform/allocation_faults.h"
#include "platform/file.h"

using namespace varnol;

int main(int argc, char* argv[]) {
    const char* setting = std::getenv("VARNOL_FAIL_WRITE");
    const unsigned long long n = setting != nullptr ? std::strtoull(setting, nullptr, 10) : 0;
    platform::injectWriteFailure(n);
    if (const char* stop = std::getenv("VARNOL_STOP_AT")) platform::stopWriteOperationsAt(std::strtoull(stop, nullptr, 10));
    const char* allocation = std::getenv("VARNOL_FAIL_ALLOCATION");
    const unsigned long long failedAllocation = allocation != nullptr ? std::strtoull(allocation, nullptr, 10) : 0;
    platform::injectAllocationFailure(failedAllocation);
    const int status = runVarnol(argc, argv);
    if (allocation != nullptr) {
        if (platform::injectedAllocationFailureHappened()) {
            std::fprintf(stderr, "allocation %llu failed as asked\n", failedAllocation);
        } else {
            std::fprintf(stderr, "%llu allocations, none failed\n",
                         static_cast<unsigned long long>(platform::allocationCount()));
        }
        return status;
    }
    if (platform::injectedWriteFailureHappened()) {
        std::fprintf(stderr, "write operation %llu failed as asked\n", n);
    } else {
        std::fprintf(stderr, "%llu write operations, none failed\n",
                     static_cast<unsigned long long>(platform::writeOperationCount()));
    }
    return status;
}
