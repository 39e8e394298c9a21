# Compiler settings shared by every target of the project.
add_library(quillmark_build_settings INTERFACE)
target_compile_features(quillmark_build_settings INTERFACE cxx_std_23)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(quillmark_build_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
target_include_directories(quillmark_build_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(quillmark_build_settings INTERFACE
  QUILLMARK_VERSION="${PROJECT_VERSION}"
  QUILLMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
