#include "device_name.hpp"

namespace orvanta::shell {

// Windows sets COMPUTERNAME for every process: the device name is that variable or "PC", and no
// other name of the machine is asked for.
std::optional<std::string> host_name() { return std::nullopt; }

}  // namespace orvanta::shell
