#pragma once
// What a front end asks of a run beyond the program's own behaviour.
#include <functional>
#include <vector>

#include "core/answer_report.h"
#include "kit/kit.h"

namespace qm {

struct RunOptions {
  // When set, receives what became of every answer file of the run, in order.
  std::vector<AnswerReport>* answer_reports = nullptr;
  // Asked as the run ends: true when the front end cut it short (a door's
  // caller who sat idle or ran out of time, still on the line), so that it
  // ends on the farewell screen after all, with exit code 0.
  std::function<bool()> cut_short;
  // A group's generator; the built-in one when none is given.
  const kit::Kit* kit = nullptr;
};

}  // namespace qm
