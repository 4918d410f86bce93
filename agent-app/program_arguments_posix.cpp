#include "program_arguments.hpp"

namespace orvanta::shell {

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace orvanta::shell
