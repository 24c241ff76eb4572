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


def other_user_as_root(needs):
    """The account other_user() gives, when the tests run as root; skips the test otherwise,
    saying that it needs root for what `needs` says."""
    if os.geteuid() != 0:
        pytest.skip("needs root " + needs)
    account = other_user()
    if account is None:
        pytest.skip("no unprivileged account to write as")
    return account


class UnprivilegedChild:
    """function() running in a forked child that dropped root's rights for an unprivileged
    account: the child shares what this process holds (the module, acquisitions read) and needs
    no access to the build tree, which may be private to root."""

    def __init__(self, function, account):
        import pickle
        reading, writing = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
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
        self._reading = reading

    def result(self):
        """What function() returned, once the child ended; fails the test with its error."""
        import pickle
        with os.fdopen(self._reading, "rb") as incoming:
            data = incoming.read()
        _, status = os.waitpid(self.pid, 0)
        if not data:
            pytest.fail(f"the unprivileged child died (wait status {status})")
        kind, value = pickle.loads(data)
        if kind == "error":
            pytest.fail("the unprivileged child failed: " + value)
        return value


def as_unprivileged_user(function):
    """What function() returns, run without root's rights: directly when the tests do not run as
    root, else in a forked child that drops to an unprivileged account. Skips when neither is
    possible."""
    if os.geteuid() != 0:
        return function()
    account = other_user()
    if account is None:
        pytest.skip("no unprivileged account to write as (the tests run as root)")
    return UnprivilegedChild(function, account).result()
