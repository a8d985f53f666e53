// For tests only: puts a watcher into the states that only a failure inside it can reach.
#pragma once

#include "quor/watch/watch.h"

namespace quor::watch {

struct TestAccess {
  // Leaves the table of watched files as a holder that failed half-way would: unusable for good.
  static void poison_entries(Watcher& w);
};

}  // namespace quor::watch
