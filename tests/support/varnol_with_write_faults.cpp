// varnol with the write-failure hook of platform/file.h switched on: when the
// environment variable VARNOL_FAIL_WRITE holds n, the nth write-type
// operation of the run fails as a full or broken disk would. Standard error
// then says whether that operation was reached:
//   "write operation n failed as asked\n"   it was, and failed
//   "N write operations, none failed\n"     the run did fewer than n
// When VARNOL_STOP_AT holds n instead, the run ends abruptly where the nth
// write-type operation would start (status platform::kStoppedStatus, no
// clean-up at all), as a killed program would; a run that does fewer ends as
// usual.
#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "platform/file.h"

int main(int argc, char* argv[]) {
    const char* setting = std::getenv("VARNOL_FAIL_WRITE");
    const unsigned long long n = setting != nullptr ? std::strtoull(setting, nullptr, 10) : 0;
    platform::injectWriteFailure(n);
    if (const char* stop = std::getenv("VARNOL_STOP_AT")) platform::stopWriteOperationsAt(std::strtoull(stop, nullptr, 10));
    const int status = runVarnol(argc, argv);
    if (platform::injectedWriteFailureHappened()) {
        std::fprintf(stderr, "write operation %llu failed as asked\n", n);
    } else {
        std::fprintf(stderr, "%llu write operations, none failed\n",
                     static_cast<unsigned long long>(platform::writeOperationCount()));
    }
    return status;
}
