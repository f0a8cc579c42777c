// Running out of memory, in a child process whose address space is limited.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "library/library_fixture.h"

namespace varnol {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The bytes of address space the process has mapped.
uint64_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            uint64_t kib = 0;
            status >> kib;
            return kib << 10;
        }
    }
    return 0;
}

void putLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(LibraryTest, AnIndexThatCannotBeHadInMemoryIsNoMemory) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    // A version-2 index of 1.5 MB that claims to inflate to 1.5 GB, as such
    // a stream could: the header is a real one, the index right behind it.
    ASSERT_EQ(writeArchive(directory / "big.grf", 2, {{"a", "a"}}), VARNOL_OK);
    std::string bytes = fileBytes(directory / "big.grf").substr(0, 46);
    const uint32_t compressed = 1500000;
    putLe32(bytes, 30, 0);
    bytes.resize(46 + 8);
    putLe32(bytes, 46, compressed);
    putLe32(bytes, 50, 1500000000u);
    bytes.append(compressed, '\x5A');
    putFile(directory / "big.grf", bytes);
    const std::string path = pathOf("big.grf");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = mappedBytes() + (rlim_t{512} << 20);
        const rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(120);
        Lines lines;
        const varnol_callbacks callbacks = lines.callbacks();
        const char* paths[] = {path.c_str()};
        varnol_set* set = nullptr;
        const varnol_status status = varnol_set_open(paths, 1, &callbacks, &set);
        if (lines.lines.size() != 1 || lines.lines[0] != "can not memory allocate. At version 2 index") {
            for (const std::string& line : lines.lines) std::fprintf(stderr, "%s\n", line.c_str());
            _exit(121);
        }
        _exit(static_cast<int>(status));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), VARNOL_ERROR_NO_MEMORY) << "121: other words; 120: no limit";
}

}  // namespace

}  // namespace varnol
