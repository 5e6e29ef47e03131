# How an end-to-end test that cannot run says so: exit code 77, which CTest
# counts as skipped (SKIP_RETURN_CODE), never as passed.
#
#   e2e_need socat     # skipped without socat, unless every tool must be here
#   e2e_skip "why"     # what this machine does not allow (no tool would help)
#
# make test installs every tool the tests use and sets QM_E2E_REQUIRE_TOOLS,
# so there a missing tool fails the test instead of skipping it.
# shellcheck shell=bash

e2e_need() {
  local tool
  for tool in "$@"; do
    if [ -x "$tool" ] || { [[ $tool != */* ]] && command -v "$tool" >/dev/null; }; then continue; fi
    if [ -n "${QM_E2E_REQUIRE_TOOLS:-}" ]; then
      echo "FAIL: $tool is missing, though every tool the tests use was to be installed"
      exit 1
    fi
    echo "SKIP: $tool is missing"
    exit 77
  done
}

e2e_skip() {
  echo "SKIP: $*"
  exit 77
}
