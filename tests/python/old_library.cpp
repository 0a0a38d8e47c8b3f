// A stand-in for an older libwren, for the Python package's test that it refuses one: the version functions
// alone, of release 1.0.0.1.
extern "C" {
__attribute__((visibility("default"))) const char* wren_version() { return "1.0.0.1"; }
__attribute__((visibility("default"))) int wren_api_version() { return 1; }
}
