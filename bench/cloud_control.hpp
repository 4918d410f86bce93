// The stand-in cloud's control side, for the benchmarks that queue calls at it and read what the
// agent sent back.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

#include "base/json.hpp"

#include "bench_support.hpp"

namespace orvanta::bench {

class CloudControl {
 public:
  // `bench_name` names the benchmark in the message of a refusal, which ends the benchmark.
  CloudControl(const std::string& base, const char* bench_name) : client_(base), bench_name_(bench_name) {
    client_.set_read_timeout(120, 0);
  }
  void post(const std::string& path, const json::Json& body) {
    auto answer = client_.Post(path.c_str(), json::compact(body), "application/json");
    if (!answer || answer->status != 200) die(bench_name_, "the cloud refused " + path);
  }
  json::Json get(const std::string& path) {
    auto answer = client_.Get(path.c_str());
    if (!answer || answer->status != 200) die(bench_name_, "the cloud refused " + path);
    return json::Json::parse(answer->body);
  }
  // How many polls the cloud has had.
  std::int64_t polls() { return get("/control/requests")["counts"]["poll"].get<std::int64_t>(); }

 private:
  httplib::Client client_;
  const char* bench_name_;
};

}  // namespace orvanta::bench
