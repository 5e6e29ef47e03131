/*
 * Ignores SIGXFSZ for the whole process; programs it execs inherit that.
 */
#include "host/file_size_limit.h"

#include <csignal>

namespace host {

void TreatFileSizeLimitAsFullDisk() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace host
