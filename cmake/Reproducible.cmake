# Two builds of one commit, from clones in different folders, give the same bytes: no build path reaches a
# binary or its debug information (the source and build folders are written as "." and "build"), and the
# Windows linker writes no time stamp (mingw-common.cmake). Time stamps elsewhere come from SOURCE_DATE_EPOCH,
# which scripts/lib.sh sets from the last commit.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
