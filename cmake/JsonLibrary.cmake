# nlohmann/json (header-only) as the target nlohmann_json::nlohmann_json. A native build uses Debian's CMake
# package. A cross build takes the same headers from the build machine through a folder that holds them alone, so
# that no other header of the build machine can stand in for one of the target system's.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  return()
endif()
find_path(WREN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(wren_json_headers ${PROJECT_BINARY_DIR}/json_headers)
file(MAKE_DIRECTORY ${wren_json_headers})
file(CREATE_LINK ${WREN_JSON_INCLUDE_DIR}/nlohmann ${wren_json_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${wren_json_headers})
