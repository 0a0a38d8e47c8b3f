# Two builds of one commit, from clones in different folders, give the same bytes: no build path reaches a
# binary or its debug information (the source and build folders are written as "." and "build"), and the
# Windows linker writes no time stamp (mingw-common.cmake). Time stamps elsewhere come from SOURCE_DATE_EPOCH,
# which scripts/lib.sh sets from the last commit.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
# A program or library that links one of the project's shared libraries (wren-licence libwren-online.so,
# libwren-online.so libwren.so) finds it in the build by a path from its own folder ($ORIGIN), not the build's
# absolute path: installing overwrites that path with zeros but keeps its length, which would differ by folder.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
