"""What a child interpreter of the tests needs: the zerbin under test on its import path, and where the
examples are."""

import os

import zerbin

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def child_env(**variables):
    """The environment for a child interpreter: this process's, with the folder of the zerbin under
    test put first on PYTHONPATH (what was there stays), and the given variables set."""
    env = dict(os.environ)
    here = os.path.dirname(os.path.abspath(zerbin.__file__))
    env["PYTHONPATH"] = os.pathsep.join(p for p in [here, env.get("PYTHONPATH")] if p)
    env.update(variables)
    return env
