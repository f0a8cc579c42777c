// Binds the catalogue that the build made beside varnol, as varnol finds it
// from its own folder, with the windows in the language given.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "names/catalogue.h"

namespace varnol {

inline void useBuiltCatalogue(catalogue::Language language = catalogue::Language::japanese) {
    const std::string here = std::filesystem::current_path().string();
    const std::string program = std::filesystem::path(VARNOL_BINARY).parent_path().string();
    ASSERT_EQ(chdir(program.c_str()), 0);
#ifdef _WIN32
    _putenv("TEXTDOMAINDIR=");
#else
    unsetenv("TEXTDOMAINDIR");
#endif
    catalogue::setUp(nullptr);
    catalogue::useLanguage(language);
    ASSERT_EQ(chdir(here.c_str()), 0);
}

}  // namespace varnol
