"""Running part of a test without root's rights, for checks of file permissions, which do not
bind the superuser."""

import os

import pytest


def other_user():
    """(uid, gid) of an unprivileged account to write as, or None."""
    import pwd
    for name in ("nobody", "daemon"):
        try:
            entry = pwd.getpwnam(name)
        except KeyError:
            continue
        if entry.pw_uid != 0:
            return entry.pw_uid, entry.pw_gid
    return None


def as_unprivileged_user(function):
    """What function() returns, run without root's rights: directly when the tests do not run as
    root, else in a forked child that drops to an unprivileged account. Skips when neither is
    possible."""
    import pickle
    if os.geteuid() != 0:
        return function()
    account = other_user()
    if account is None:
        pytest.skip("no unprivileged account to write as (the tests run as root)")
    reading, writing = os.pipe()
    child = os.fork()
    if child == 0:
        try:
            os.close(reading)
            os.setgroups([])
            os.setgid(account[1])
            os.setuid(account[0])
            outcome = ("value", function())
        except BaseException as error:  # noqa: B902 - the parent reports it
            outcome = ("error", repr(error))
        with os.fdopen(writing, "wb") as out:
            out.write(pickle.dumps(outcome))
        os._exit(0)
    os.close(writing)
    with os.fdopen(reading, "rb") as incoming:
        data = incoming.read()
    os.waitpid(child, 0)
    kind, value = pickle.loads(data)
    if kind == "error":
        pytest.fail("the unprivileged child failed: " + value)
    return value
