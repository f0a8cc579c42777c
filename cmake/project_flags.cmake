# The flags of our own targets. They are carried by two interface targets,
# linked PRIVATE by every target defined in this source tree
# (varnol_use_project_flags, applied to all of them at the end of the top
# CMakeLists.txt), so that none of them reaches a program built against the
# installed library: it sees only lib/include.
#
#   varnol_warnings    -Wall -Wextra, and -Werror with VARNOL_WERROR
#   varnol_sanitizers  ASan+UBSan (VARNOL_SANITIZE, VARNOL_FUZZ), TSan
#                      (VARNOL_TSAN), libFuzzer's coverage (VARNOL_FUZZ); the
#                      link options reach every executable and shared library
add_library(varnol_warnings INTERFACE)
target_compile_options(varnol_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VARNOL_WERROR}>:-Werror>)

add_library(varnol_sanitizers INTERFACE)
if(VARNOL_SANITIZE OR VARNOL_FUZZ)
  target_compile_options(varnol_sanitizers INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=all)
  target_link_options(varnol_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(VARNOL_TSAN)
  if(VARNOL_SANITIZE OR VARNOL_FUZZ)
    message(FATAL_ERROR "VARNOL_TSAN does not combine with VARNOL_SANITIZE or VARNOL_FUZZ")
  endif()
  target_compile_options(varnol_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(varnol_sanitizers INTERFACE -fsanitize=thread)
endif()
if(VARNOL_FUZZ)
  # Coverage for libFuzzer in every library; the harnesses link its main.
  target_compile_options(varnol_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

# A target of ours: our flags, and the source root as its include root (the
# code includes "archive/...", "platform/..."), both PRIVATE. Interface
# targets (the variant points) and custom targets compile nothing.
function(varnol_use_project_flags target)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  target_link_libraries(${target} PRIVATE varnol_warnings varnol_sanitizers)
  target_include_directories(${target} BEFORE PRIVATE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
endfunction()

# Every target defined in directory and the directories below it that belong
# to this source tree; what is added from elsewhere (the GoogleTest sources
# of the cross builds) keeps its own flags.
function(varnol_use_project_flags_below directory)
  get_directory_property(source_dir DIRECTORY ${directory} SOURCE_DIR)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" NORMALIZE inside)
  if(NOT inside)
    return()
  endif()
  get_directory_property(targets DIRECTORY ${directory} BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    varnol_use_project_flags(${target})
  endforeach()
  get_directory_property(subdirectories DIRECTORY ${directory} SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    varnol_use_project_flags_below(${subdirectory})
  endforeach()
endfunction()
