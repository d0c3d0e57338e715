/*
 * Hands the arguments after the program name to RunSfp, together with the standard streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "SfpTool.h"

int main(int argc, char** argv) {
  return RunSfp(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
