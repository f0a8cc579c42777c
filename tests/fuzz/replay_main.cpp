// Runs a fuzzing harness once on every file of the corpus directories (or
// files) named on the command line, for builds without libFuzzer. A crash or
// a sanitizer report ends the run with a failure, like libFuzzer's.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace varnol {

namespace {

int replayFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "can not read %s\n", path.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty vector may have no storage; the harness gets a valid pointer.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    return 0;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    int inputs = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat info;
        if (::stat(argv[i], &info) != 0) continue;  // a corpus that is not there yet is empty
        if (!S_ISDIR(info.st_mode)) {
            failures += replayFile(argv[i]);
            ++inputs;
            continue;
        }
        DIR* directory = ::opendir(argv[i]);
        if (directory == nullptr) continue;
        while (const dirent* item = ::readdir(directory)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..") continue;
            failures += replayFile(std::string(argv[i]) + "/" + name);
            ++inputs;
        }
        ::closedir(directory);
    }
    std::printf("%d inputs replayed\n", inputs);
    return failures == 0 ? 0 : 1;
}
