#include <glib.h>

#include <utility>

#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_ui(std::function<void()> job) {
  // An idle source of the global default context: the main loop, run by the main thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), drop_job);
}

}  // namespace orvanta::shell
