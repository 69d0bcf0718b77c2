"""bench/property_run.py, the property test's long run, as a module for the tests of its parts."""

import functools
import importlib.util
import os

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "property_run.py")


@functools.lru_cache(maxsize=None)
def property_run():
    """The module (it finds the oracle's modules itself), loaded once."""
    spec = importlib.util.spec_from_file_location("property_run", PATH)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
