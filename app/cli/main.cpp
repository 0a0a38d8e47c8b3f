#include <iostream>

#include "app/cli/wren_code_command.h"

int main(int argc, char** argv) { return wren::RunWrenCode(argc, argv, std::cout, std::cerr); }
