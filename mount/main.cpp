// varnol-mount: the merged tree of an archive set, mounted read-only with
// FUSE. The archives are opened and the tree built before the mount is
// made, and the program leaves the terminal only once the mount answers.
#define FUSE_USE_VERSION 312
#include <fuse.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mount/mount_options.h"
#include "mount/mounted_filesystem.h"

namespace varnol {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "varnol-mount: %s\n", message.c_str());
    return 1;
}

// Empty when the mount point is an empty folder, else why it is not usable.
std::string mountPointProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return "mount point " + path + " does not exist";
    if (!std::filesystem::is_directory(status)) return "mount point " + path + " is not a folder";
    std::filesystem::directory_iterator entries(path, error);
    if (error) return "mount point " + path + " cannot be read: " + error.message();
    if (entries != std::filesystem::directory_iterator()) return "mount point " + path + " is not empty";
    return {};
}

std::vector<std::string> absolutePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> absolute;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::filesystem::path made = std::filesystem::absolute(path, error);
        absolute.push_back(error ? path : made.string());
    }
    return absolute;
}

// The kernel hands each request to the thread that has waited longest, so
// every thread more than the work needs makes each request wake a thread
// that has gone cold: one reader after another (find | xargs cat) ran about
// twice as fast on one to three threads as on the library's ten, and eight
// readers at once fastest on two to four.
constexpr unsigned kMostRequestThreads = 4;

// Serves requests until the mount ends; the loop's result.
int serveRequests(fuse* session) {
    fuse_loop_config* config = fuse_loop_cfg_create();
    if (config == nullptr) return fuse_loop(session);
    fuse_loop_cfg_set_max_threads(config, kMostRequestThreads);
    const int result = fuse_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
    return result;
}

int serve(mount::MountedFilesystem& filesystem, const mount::MountOptions& options, const std::string& mountPoint) {
    std::vector<std::string> texts = {"varnol-mount", "-o", "ro,fsname=varnol-mount,subtype=varnol"};
    for (const std::string& more : options.fuseOptions) {
        texts.emplace_back("-o");
        texts.push_back(more);
    }
    if (options.debug) texts.emplace_back("-d");
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    fuse* session = fuse_new(&args, &mount::MountedFilesystem::operations(), sizeof(fuse_operations), &filesystem);
    fuse_opt_free_args(&args);
    if (session == nullptr) return fail("the mount options are not valid");
    filesystem.attachSession(fuse_get_session(session));
    if (fuse_mount(session, mountPoint.c_str()) != 0) {
        fuse_destroy(session);
        return fail("cannot mount on " + mountPoint);
    }
    int status = 1;
    if (fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
        if (fuse_daemonize(options.foreground ? 1 : 0) == 0) {
            if (!options.foreground) {
                openlog("varnol-mount", LOG_PID, LOG_USER);
                filesystem.reportToSyslog();
            }
            // The watcher starts here, after the fork of fuse_daemonize.
            filesystem.startWatching();
            // Ended by Ctrl-C (or another stop signal), the loop returns that signal's number.
            const int result = serveRequests(session);
            status = result == 0 || result == SIGINT || result == SIGTERM || result == SIGHUP ? 0 : 1;
            filesystem.stopWatching();
        }
        fuse_remove_signal_handlers(fuse_get_session(session));
    }
    fuse_unmount(session);
    fuse_destroy(session);
    return status;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char** argv) {
    mount::MountOptions options;
    std::string error;
    if (!mount::parseMountOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "varnol-mount: %s\n%s", error.c_str(), mount::mountUsage());
        return 1;
    }
    if (options.help) {
        std::fputs(mount::mountUsage(), stdout);
        return 0;
    }
    const std::vector<std::string> archives = absolutePaths(options.archives);
    const std::string mountPoint = absolutePaths({options.mountPoint}).front();
    const std::string problem = mountPointProblem(mountPoint);
    if (!problem.empty()) return fail(problem);
    std::unique_ptr<mount::MountState> state = mount::openMountState(archives, 1, error);
    if (state == nullptr) return fail("cannot open " + error);
    mount::MountedFilesystem filesystem(archives, std::move(state), options.cacheMiB << 20);
    return serve(filesystem, options, mountPoint);
}
