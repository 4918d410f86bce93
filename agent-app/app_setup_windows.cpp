#include "app_setup_steps.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include "app_setup.hpp"
#include "app_windows.hpp"

namespace orvanta::shell {

Status<> setup_app(App& app) { return run_setup_steps(app); }

}  // namespace orvanta::shell
