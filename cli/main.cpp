/*
 * Hands the arguments after the program name and the standard descriptors to RunDecodeCommand.
 */
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/decode_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return korvatelis::RunDecodeCommand(arguments, STDIN_FILENO, STDOUT_FILENO, std::cerr);
}
