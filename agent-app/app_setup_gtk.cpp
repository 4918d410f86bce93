#include "app.hpp"
#include "app_setup.hpp"
#include "app_setup_steps.hpp"

namespace orvanta::shell {

Status<> setup_app(App& app) { return run_setup_steps(app); }

}  // namespace orvanta::shell
