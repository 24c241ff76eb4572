"""Module start-up: the log file, the plug-ins folder beside the module, unload and reload, and
the NumPy C-API import. Every check imports the module in a fresh interpreter."""

import os
import pathlib
import shutil
import socket
import subprocess
import sys
import textwrap

import pytest

from conftest import MODULE_DIR, VERSION, log_records, trace_log_path

NOT_VALID = "The path set to discover and load plugins is not valid. Path : {}"


def opened(path):
    return f"Plugin opened successfully (filename: {path.as_posix()})."


def closed(path):
    return f"Plugin closed successfully (filename: {path.as_posix()})"


def test_import_empties_the_log_and_starts_it_with_the_version_and_the_plugins_path(fresh_python):
    log_file = trace_log_path(fresh_python.config_home)
    log_file.parent.mkdir(parents=True)
    log_file.write_text("a line of an earlier process\r\n")

    fresh_python.run("import qvtPY")

    assert "earlier process" not in log_file.read_text()
    messages = fresh_python.log()
    assert messages[:2] == [f"Korvane bindings {VERSION} started", f"Plugins path: {(MODULE_DIR / 'plugins').as_posix()}"]
    assert fresh_python.log("quenthory")[:2] == messages[:2]


def test_a_log_file_that_cannot_be_opened_gives_a_warning_and_the_import_goes_on(fresh_python):
    trace_log_path(fresh_python.config_home).mkdir(parents=True)

    result = fresh_python.run("import qvtPY; print(qvtPY.qvtGetVersion())")

    assert result.stdout.strip() == VERSION
    assert "RuntimeWarning: Korvane bindings: the log file" in result.stderr
    assert "cannot be opened" in result.stderr


def unassigned_account():
    """A user and group number that the account database does not know."""
    import grp
    import pwd

    def known(number):
        for lookup in (pwd.getpwuid, grp.getgrgid):
            try:
                lookup(number)
                return True
            except KeyError:
                pass
        return False

    return next(number for number in range(54321, 65534) if not known(number))


def reachable_by_anyone(path):
    """Whether every folder on the way to path may be searched by any user, and path read."""
    path = pathlib.Path(path).resolve()
    folders_open = all(folder.stat().st_mode & 0o001 for folder in path.parents)
    return folders_open and path.stat().st_mode & 0o004


def test_without_a_home_folder_nothing_is_logged_in_the_working_folder_or_the_root(shared_folder):
    if os.geteuid() != 0:
        pytest.skip("needs root to run as a user without an account")
    if not all(reachable_by_anyone(MODULE_DIR / name) for name in ("_qvtPY.so", "qvtPY.py")):
        pytest.skip("the module's folder is closed to other users")
    number = unassigned_account()
    env = {name: value for name, value in os.environ.items() if name not in ("HOME", "XDG_CONFIG_HOME")}
    env["PYTHONPATH"] = str(MODULE_DIR)

    result = subprocess.run([sys.executable, "-c", "import qvtPY; print(qvtPY.qvtGetVersion())"],
                            env=env, cwd=shared_folder, user=number, group=number, extra_groups=[],
                            capture_output=True, text=True, errors="replace", timeout=300)

    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == VERSION
    assert ("RuntimeWarning: Korvane bindings: no log file: neither XDG_CONFIG_HOME nor HOME is an absolute "
            "path, and the user has no entry in the account database; nothing is logged") in result.stderr
    assert "trace.log" not in result.stderr
    assert sorted(os.listdir(shared_folder)) == []


def test_a_module_without_plugins_folder_logs_it_and_imports(fresh_python, module_copy):
    result = fresh_python.run("import qvtPY; print(qvtPY.qvtGetVersion())", pythonpath=module_copy)

    assert result.stdout.strip() == VERSION
    assert fresh_python.log() == [f"Korvane bindings {VERSION} started",
                                  f"Plugins path: {(module_copy / 'plugins').as_posix()}",
                                  NOT_VALID.format(module_copy / "plugins")]


def test_every_entry_of_the_plugins_folder_is_offered_to_the_plugin_manager(fresh_python, module_copy, test_plugins):
    plugins = module_copy / "plugins"
    plugins.mkdir()
    library = plugins / test_plugins[0].name
    shutil.copy2(test_plugins[0], library)
    (plugins / "notes.txt").write_text("not a library")
    (plugins / "folder").mkdir()

    fresh_python.run("import qvtPY", pythonpath=module_copy)

    messages = fresh_python.log()
    assert opened(library) in messages
    failures = [text for text in messages if text.startswith("Plugin opening failed")]
    assert sorted(failures) == sorted(f"Plugin opening failed with the error 1 (filename: {(plugins / name).as_posix()})."
                                      for name in ("notes.txt", "folder"))
    errors = [text for _, level, text in log_records(fresh_python.config_home) if level in ("error", "warning", "critical")]
    # Each failure is followed by the loader's own explanation, and nothing else goes wrong.
    assert len(errors) == 4
    assert all("notes.txt" in text or "folder" in text for text in errors)


def test_entries_that_are_no_regular_files_are_refused_and_the_others_loaded(fresh_python, module_copy, test_plugins):
    """A FIFO, opened for reading as a library, would wait for a writer for ever."""
    plugins = module_copy / "plugins"
    plugins.mkdir()
    os.mkfifo(plugins / "a_fifo.so")
    (plugins / "b_link.so").symlink_to(plugins / "a_fifo.so")
    libraries = [plugins / "c_first.so", plugins / "d_second.so"]
    for library, source in zip(libraries, test_plugins):
        shutil.copy2(source, library)

    try:
        fresh_python.run("import qvtPY", pythonpath=module_copy, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the import blocked on the FIFO of its plug-ins folder")

    messages = fresh_python.log()
    assert all(opened(library) in messages for library in libraries)
    failures = [text for text in messages if text.startswith("Plugin opening failed")]
    assert sorted(failures) == [f"Plugin opening failed with the error 1 (filename: {(plugins / name).as_posix()})."
                                for name in ("a_fifo.so", "b_link.so")]
    for name in ("a_fifo.so", "b_link.so"):
        assert (f"{(plugins / name).as_posix()}: the path leads to a FIFO, not to a regular file: "
                "only regular files are loaded") in messages


FAILING_INITIALISERS = {
    "throws": ("QVT_TEST_THROWING_PLUGIN",
               "the library's initialisation threw an exception (static initialiser throws on purpose) when it was "
               "tried in a separate process; the file is not loaded"),
    "aborts": ("QVT_TEST_ABORTING_PLUGIN",
               "the library's initialisation ended the separate process it was tried in with the signal SIGABRT "
               "(Aborted); the file is not loaded"),
}


@pytest.mark.parametrize("failure", sorted(FAILING_INITIALISERS))
def test_a_plugin_whose_initialiser_fails_is_logged_refused_and_the_others_loaded(fresh_python, module_copy,
                                                                                 test_plugins, failure):
    """The exception once failed the import and kept the later entries from loading, and an abort
    ended the interpreter. Each file is tried in a separate process first, so nothing of it stays
    in the interpreter: reload tries it again."""
    variable, refusal = FAILING_INITIALISERS[failure]
    plugins = module_copy / "plugins"
    plugins.mkdir()
    failing = plugins / "a_failing.so"
    shutil.copy2(os.environ[variable], failing)
    libraries = [plugins / "b_first.so", plugins / "c_second.so"]
    for library, source in zip(libraries, test_plugins):
        shutil.copy2(source, library)

    result = fresh_python.run("import qvtPY; qvtPY.reload(); print(qvtPY.qvtGetVersion())", pythonpath=module_copy)

    assert result.stdout.strip() == VERSION
    messages = fresh_python.log()
    reload_start = messages.index("Plugins unloaded.")
    for part in (messages[:reload_start], messages[reload_start:]):
        assert all(opened(library) in part for library in libraries)
        assert f"Plugin opening failed with the error 1 (filename: {failing.as_posix()})." in part
        assert f"{failing.as_posix()}: {refusal}" in part
        assert opened(failing) not in part


def test_a_throwing_plugin_leaves_other_threads_free_to_load_extension_modules(fresh_python, module_copy):
    """The exception once left the loader's lock held by the importing thread: a thread importing
    an extension module then waited for it for ever, holding the interpreter's lock, and the whole
    interpreter froze."""
    plugins = module_copy / "plugins"
    plugins.mkdir()
    shutil.copy2(os.environ["QVT_TEST_THROWING_PLUGIN"], plugins / "throwing.so")

    try:
        result = fresh_python.run("""
            import sys, threading
            import qvtPY
            unloaded = [name for name in ("_decimal", "_sqlite3", "mmap", "_bz2", "_lzma") if name not in sys.modules]
            worker = threading.Thread(target=__import__, args=(unloaded[0],), daemon=True)
            worker.start()
            worker.join(5)
            print("waiting" if worker.is_alive() else f"imported {unloaded[0]}")
            """, pythonpath=module_copy, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the interpreter froze: the thread importing an extension module waited for the loader")

    assert result.stdout.startswith("imported "), result.stdout


@pytest.mark.parametrize("how", ["new file", "rewritten file"])
def test_a_plugin_mended_in_place_loads_as_itself_at_reload(fresh_python, module_copy, test_plugins, how):
    """The loader matches loaded libraries by path: a refused file once stayed half-loaded there,
    and the mended file put at its path loaded as the refused one, without its callables."""
    plugins = module_copy / "plugins"
    plugins.mkdir()
    plugin = plugins / "plugin.so"
    shutil.copy2(os.environ["QVT_TEST_THROWING_PLUGIN"], plugin)
    mended = os.environ["QVT_TEST_OTHER_PLUGIN"]

    fresh_python.run(f"""
        import os, shutil, qvtPY
        plugin = {str(plugin)!r}
        if {how == "new file"!r}:
            # Kept out of the folder, so that the new file takes another inode.
            os.rename(plugin, {str(module_copy / "replaced.so")!r})
        with open({mended!r}, "rb") as source, open(plugin, "wb") as target:
            shutil.copyfileobj(source, target)
        qvtPY.reload()
        """, pythonpath=module_copy)

    messages = fresh_python.log()
    reloaded = messages[messages.index("Plugins unloaded."):]
    assert (f"Plugin detail API loaded successfully (name: test.complete, author: Test Author, version: 1.2.3, "
            f"filename: {plugin.as_posix()})") in reloaded
    assert (f"Plugin for the callable_unit API found (unit: test.complete.first , filename: {plugin.as_posix()})"
            in reloaded)


KEPT_PLUGINS = {
    # Loaded again as the new file, beside the earlier copy that the loader keeps.
    "thread_local destructor": ("QVT_TEST_THREAD_LOCAL_PLUGINS", None),
    # Refused: its code would use the earlier copy's static variables.
    "unique symbol": ("QVT_TEST_UNIQUE_STATIC_PLUGINS",
                      "an earlier copy of this plug-in, loaded from this path before the file there was replaced, is "
                      "still in this process (loaded, or kept by the loader, which could not unload it), and 1 of the "
                      "objects the new file defines once per process (static variables of inline functions, static "
                      "members of templates; the first: description_kept()::kept) are that copy's: the loader would "
                      "give the new code the earlier copy's; the file is not loaded: restart the process to load it, "
                      "or build the plug-in so that the loader can unload it (exporting its entry point only, or with "
                      "-fno-gnu-unique)"),
}


@pytest.mark.parametrize("kind", sorted(KEPT_PLUGINS))
def test_a_plugin_the_loader_keeps_replaced_by_rename_reloads_as_the_new_file_or_is_refused(fresh_python, module_copy,
                                                                                           kind):
    """A plug-in built as a plain "g++ -shared" builds C++ code stays in the process after
    unload(); the loader, which matches what it holds by name, once handed back that copy to
    reload() after the file was rebuilt and renamed over it: the earlier build ran on, reported as
    the new file."""
    variable, refusal = KEPT_PLUGINS[kind]
    first, second = os.environ[variable].split(":")
    plugins = module_copy / "plugins"
    plugins.mkdir()
    plugin = plugins / "replaceable.so"
    shutil.copy2(first, plugin)

    fresh_python.run(f"""
        import os, shutil, qvtPY
        qvtPY.unload()
        shutil.copy2({second!r}, {str(module_copy / "rebuilt.so")!r})
        os.rename({str(module_copy / "rebuilt.so")!r}, {str(plugin)!r})
        qvtPY.reload()
        """, pythonpath=module_copy)

    messages = fresh_python.log()
    reload_start = len(messages) - messages[::-1].index("Plugins unloaded.")
    imported, reloaded = messages[:reload_start], messages[reload_start:messages.index("Plugins reloaded.")]

    def detail(version):
        return (f"Plugin detail API loaded successfully (name: test.replaceable, author: , version: {version}, "
                f"filename: {plugin.as_posix()})")

    assert detail("1.0.0") in imported
    assert detail("1.0.0") not in reloaded
    if refusal is None:
        assert detail("2.0.0") in reloaded
    else:
        assert f"{plugin.as_posix()}: {refusal}" in reloaded
        assert opened(plugin) not in reloaded


def test_without_its_probe_program_the_core_refuses_every_plugin_and_the_import_goes_on(fresh_python, module_copy,
                                                                                     test_plugins, tmp_path,
                                                                                     monkeypatch):
    """No plug-in is loaded untried: a core library without the probe program beside it (here a
    copy of it, which the module takes through LD_LIBRARY_PATH) refuses each with the reason."""
    core_copy = tmp_path / "core"
    core_copy.mkdir()
    core_library = next(line.split()[2] for line in subprocess.run(
        ["ldd", str(MODULE_DIR / "_qvtPY.so")], capture_output=True, text=True, check=True).stdout.splitlines()
        if line.split()[:1] == ["libostrana_core.so"])
    shutil.copy2(core_library, core_copy / "libostrana_core.so")
    plugins = module_copy / "plugins"
    plugins.mkdir()
    library = plugins / test_plugins[0].name
    shutil.copy2(test_plugins[0], library)

    monkeypatch.setenv("LD_LIBRARY_PATH", str(core_copy))
    result = fresh_python.run("import qvtPY; print(qvtPY.qvtGetVersion())", pythonpath=module_copy)

    assert result.stdout.strip() == VERSION
    messages = fresh_python.log()
    assert opened(library) not in messages
    assert (f"{library.as_posix()}: the library cannot be tried in a separate process before it is loaded: the "
            f"program '{core_copy / 'ostrana_plugin_probe'}' cannot be started (No such file or directory); the file "
            "is not loaded") in messages


@pytest.mark.parametrize("kind", ["fifo", "link to a fifo", "socket", "link to a device"])
def test_a_log_path_that_is_no_regular_file_gives_a_warning_without_waiting(fresh_python, kind):
    """Opening a FIFO for writing waits for a reader: the import used to block there for ever."""
    log_file = trace_log_path(fresh_python.config_home)
    log_file.parent.mkdir(parents=True)
    if kind == "fifo":
        os.mkfifo(log_file)
    elif kind == "link to a fifo":
        os.mkfifo(log_file.parent / "elsewhere")
        log_file.symlink_to(log_file.parent / "elsewhere")
    elif kind == "socket":
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(str(log_file))
    else:
        log_file.symlink_to("/dev/null")

    try:
        result = fresh_python.run("import qvtPY; print(qvtPY.qvtGetVersion())", timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the import blocked on the {kind} at the log's path")

    assert result.stdout.strip() == VERSION
    assert "RuntimeWarning: Korvane bindings: the log file" in result.stderr
    assert "not to a regular file" in result.stderr


def test_unload_twice_logs_it_twice_and_frees_the_plugins_once(fresh_python, module_copy, test_plugins):
    plugins = module_copy / "plugins"
    plugins.mkdir()
    library = plugins / test_plugins[0].name
    shutil.copy2(test_plugins[0], library)

    fresh_python.run("import qvtPY; qvtPY.unload(); qvtPY.unload()", pythonpath=module_copy)

    messages = fresh_python.log()
    first_unload = messages.index("Plugins unloaded.")
    assert messages.count("Plugins unloaded.") == 2
    assert messages.count(closed(library)) == 1
    assert messages.index(closed(library)) < first_unload


def test_reload_loads_added_libraries_and_forgets_removed_ones(fresh_python, module_copy, test_plugins):
    plugins = module_copy / "plugins"
    plugins.mkdir()
    kept, removed, added = plugins / "kept.so", plugins / "removed.so", plugins / "added.so"
    shutil.copy2(test_plugins[0], kept)
    shutil.copy2(test_plugins[1], removed)

    fresh_python.run(f"""
        import os, qvtPY
        os.rename({str(removed)!r}, {str(added)!r})
        qvtPY.reload()
        """, pythonpath=module_copy)

    messages = fresh_python.log()
    reload_start = messages.index("Plugins unloaded.")
    # The plug-ins loaded at exit are closed after the reload's last line.
    reloaded = messages[reload_start:messages.index("Plugins reloaded.")]
    assert opened(kept) in messages[:reload_start] and opened(removed) in messages[:reload_start]
    assert opened(kept) in reloaded and opened(added) in reloaded
    assert opened(removed) not in reloaded
    assert sum(text.startswith("Plugins path: ") for text in messages) == 1


def test_reload_without_plugins_folder_logs_it_again(fresh_python, module_copy):
    fresh_python.run("import qvtPY; qvtPY.reload()", pythonpath=module_copy)

    assert fresh_python.log()[-3:] == ["Plugins unloaded.", NOT_VALID.format(module_copy / "plugins"),
                                       "Plugins reloaded."]


# A stand-in for NumPy's core module: "_ARRAY_API" is a capsule of a C-API table whose version and
# byte-order functions answer the given values (slots 0, 210 and 211 of the table).
FAKE_CORE = """
import ctypes

_unsigned = ctypes.CFUNCTYPE(ctypes.c_uint)
_signed = ctypes.CFUNCTYPE(ctypes.c_int)
_functions = {{0: _unsigned(lambda: {abi}), 210: _signed(lambda: {byte_order}), 211: _unsigned(lambda: {feature})}}
_table = (ctypes.c_void_p * 212)()
for _slot, _function in _functions.items():
    _table[_slot] = ctypes.cast(_function, ctypes.c_void_p)
_new_capsule = ctypes.pythonapi.PyCapsule_New
_new_capsule.restype = ctypes.py_object
_new_capsule.argtypes = (ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)
_ARRAY_API = _new_capsule(ctypes.addressof(_table), {capsule_name!r}, None)
"""


def fake_numpy(root, core_folder, core_source):
    package = root / "numpy"
    (package / core_folder).mkdir(parents=True)
    (package / "__init__.py").write_text("")
    (package / core_folder / "__init__.py").write_text("")
    (package / core_folder / "_multiarray_umath.py").write_text(textwrap.dedent(core_source))
    return root


def fake_api(abi=0x1000009, feature=0x10, byte_order=1, capsule_name=None):
    return FAKE_CORE.format(abi=abi, feature=feature, byte_order=byte_order, capsule_name=capsule_name)


COMPATIBILITY_HELP = (" . Check the section C-API incompatibility at the Troubleshooting ImportError section at "
                      "https://numpy.org/devdocs/user/troubleshooting-importerror.html#c-api-incompatibility for "
                      "indications on how to solve this problem .")


@pytest.mark.parametrize("core_folder, core_source, printed", [
    ("other", "", "ModuleNotFoundError: No module named 'numpy.core'"),
    ("core", "_ARRAY_API = 42", "RuntimeError: _ARRAY_API is not PyCapsule object"),
    ("_core", "_ARRAY_API = 42", "RuntimeError: _ARRAY_API is not PyCapsule object"),
    ("_core", "raise ImportError('broken core')", "ImportError: broken core"),
    ("core", "", "AttributeError"),
    ("core", fake_api(capsule_name=b"other"), "RuntimeError: _ARRAY_API is NULL pointer"),
    ("core", fake_api(abi=0x3000000),
     "RuntimeError: module compiled against ABI version 0x1000009 but this version of numpy is 0x3000000"),
    ("core", fake_api(feature=0xd),
     "RuntimeError: module compiled against API version 0xe but this version of numpy is 0xd" + COMPATIBILITY_HELP),
    ("core", fake_api(byte_order=0), "RuntimeError: FATAL: module compiled as unknown endian"),
    ("core", fake_api(byte_order=2),
     "RuntimeError: FATAL: module compiled as little endian, but detected different endianness at runtime"),
])
def test_a_numpy_that_cannot_serve_stops_the_import(fresh_python, tmp_path, core_folder, core_source, printed):
    numpy_root = fake_numpy(tmp_path / "fake", core_folder, core_source)

    result = fresh_python.run(f"""
        import sys
        sys.path.insert(0, {str(numpy_root)!r})
        try:
            import _qvtPY
        except ImportError as error:
            print(type(error).__name__, error)
        """)

    assert printed in result.stderr
    assert result.stdout.strip() == "ImportError numpy._core.multiarray failed to import"
    # The application object was not made: no log file.
    assert not trace_log_path(fresh_python.config_home).exists()


def test_the_numpy_import_accepts_any_older_abi_and_newer_api(fresh_python, tmp_path):
    numpy_root = fake_numpy(tmp_path / "fake", "core", fake_api(abi=0x1000008, feature=0x11))

    result = fresh_python.run(f"""
        import sys
        sys.path.insert(0, {str(numpy_root)!r})
        import _qvtPY
        print(_qvtPY.qvtGetVersion())
        """)

    assert result.stdout.strip() == VERSION


def test_a_core_found_through_a_relative_path_finds_its_probe_after_a_change_of_folder(fresh_python, module_copy,
                                                                                        test_plugins, tmp_path,
                                                                                        monkeypatch):
    """The probe program is found beside the core library by an absolute path: here the loader
    finds the core library through LD_LIBRARY_PATH ".", from its own folder, and the interpreter
    then changes folder before reloading the plug-ins."""
    core_library = pathlib.Path(next(line.split()[2] for line in subprocess.run(
        ["ldd", str(MODULE_DIR / "_qvtPY.so")], capture_output=True, text=True, check=True).stdout.splitlines()
        if line.split()[:1] == ["libostrana_core.so"]))
    plugins = module_copy / "plugins"
    plugins.mkdir()
    library = plugins / test_plugins[0].name
    shutil.copy2(test_plugins[0], library)

    monkeypatch.setenv("LD_LIBRARY_PATH", ".")
    fresh_python.run(f"""
        import os
        os.chdir({str(core_library.parent)!r})
        import qvtPY
        os.chdir({str(tmp_path)!r})
        qvtPY.reload()
        """, pythonpath=module_copy)

    messages = fresh_python.log()
    assert [text for text in messages if text == opened(library)] == [opened(library)] * 2, messages


def test_plugins_tried_together_load_under_a_low_descriptor_limit(fresh_python):
    """ulimit -n 14, in an interpreter started with a few descriptors of its own open (as a shell
    or a service manager leaves them): the module's plug-ins, tried together in one probe while
    NumPy is imported, hold no descriptor each there, and all of them load."""
    plugins = sorted((MODULE_DIR / "plugins").iterdir())
    assert plugins

    fresh_python.run("""
        import os, resource, sys
        kept = [os.open(os.devnull, os.O_RDONLY) for _ in range(5)]
        for fd in kept:
            os.set_inheritable(fd, True)
        resource.setrlimit(resource.RLIMIT_NOFILE, (14, 14))
        os.execv(sys.executable, [sys.executable, "-c", "import qvtPY"])
        """, timeout=120)

    messages = fresh_python.log()
    assert [path for path in plugins if opened(path) not in messages] == [], messages


def test_reload_leaves_the_pipes_of_a_program_that_closed_every_descriptor_alone(fresh_python, module_copy,
                                                                                 test_plugins):
    """After its import a program closes every descriptor above 2, as daemons do, and opens pipes
    (with a writer and nothing to read) that take the freed numbers: the reload closes none of them
    and never waits on one."""
    plugins = module_copy / "plugins"
    plugins.mkdir()
    for source in test_plugins:
        shutil.copy2(source, plugins / source.name)

    try:
        result = fresh_python.run("""
            import os, stat
            import qvtPY
            os.closerange(3, 4096)
            ends = [end for _ in range(16) for end in os.pipe()]
            qvtPY.reload()
            print(all(stat.S_ISFIFO(os.fstat(end).st_mode) for end in ends))
            """, pythonpath=module_copy, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the reload waited on a pipe of the program")

    assert result.stdout.strip() == "True"


def test_the_log_writes_nothing_into_files_a_program_opened_at_its_number(fresh_python, module_copy, test_plugins):
    """A daemon closes every descriptor above 2 after the import and opens files of its own, one of
    which takes the number the log file had: the log's lines of unload() and reload() once went
    into that file. They go into the log file, and the program's files keep what it wrote."""
    plugins = module_copy / "plugins"
    plugins.mkdir()
    for source in test_plugins:
        shutil.copy2(source, plugins / source.name)
    own = module_copy / "own"
    own.mkdir()

    result = fresh_python.run(f"""
        import os
        import qvtPY
        os.closerange(3, 4096)
        files = [os.open(os.path.join({str(own)!r}, str(i)), os.O_WRONLY | os.O_CREAT, 0o600) for i in range(16)]
        for end in files:
            os.write(end, b"own\\n")
        qvtPY.unload()
        qvtPY.reload()
        for end in files:
            os.write(end, b"more\\n")
        print(min(files))
        """, pythonpath=module_copy, timeout=60)

    assert result.stdout.strip() == "3"
    assert {path.read_bytes() for path in own.iterdir()} == {b"own\nmore\n"}
    assert any("Plugin closed successfully" in text for text in fresh_python.log())
