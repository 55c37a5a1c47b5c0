"""Waiting with a limit: every wait of the end-to-end tests ends in a
HarnessError, the test's failure message, once its time is up."""

import time

DEFAULT_TIMEOUT = 10.0
TOOL_TIMEOUT = 10.0


class HarnessError(AssertionError):
    """A wait ran out or an X tool failed: the test fails with this message."""


def wait_until(probe, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Calls probe() until it returns something truthy and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)
