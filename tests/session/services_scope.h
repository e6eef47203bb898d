#pragma once

// Publishes a table of services for one test (or fixture) and puts back the
// table that was there before when it ends. Tests fill only what they need.

#include "session/services.h"

namespace tarq::testing_support {

class ServicesScope {
 public:
  template <class Fill>
  explicit ServicesScope(Fill fill) : saved_(services()) {
    Services table = saved_;
    fill(table);
    publish_services(table);
  }
  ~ServicesScope() { publish_services(saved_); }
  ServicesScope(const ServicesScope&) = delete;
  ServicesScope& operator=(const ServicesScope&) = delete;

 private:
  Services saved_;
};

}  // namespace tarq::testing_support
