// pembrix::file_replacement: a new file, written beside the file it replaces, that takes the
// older one's place only once it is whole, so that a failed or interrupted write leaves the older
// file as it was.
//
// The new file is made in the folder of the file the target names once its symbolic links are
// followed (a last link whose file does not exist yet included), so a link is written through and
// stays a link. It is made readable and writable by its owner alone (mode 0600, where the file
// system keeps permissions and lets them be changed) and stays so until it replaces the target.
// Where the file system
// allows, it has no name until then, and a process killed part-way leaves nothing behind;
// elsewhere its name tells which process writes it, and the next replacement of the same target
// removes the files of writers that have ended (never those of a writer still running) before it
// makes its own. A replacement that fails, at whatever step, removes what it made.
//
// What it needs of the file system: to make, write and rename files in the target's folder. A
// file system that keeps no permission bits or refuses to change them (FAT, a bind mount that
// refuses chmod, a volume whose files all belong to its owner, a network mount whose server
// refuses the change: whatever the errno, EPERM, ENOSYS, EOPNOTSUPP, EACCES, EIO...) is no
// reason to fail: the new file then keeps the mode it was made with, and is so made with the
// bits it is to end with (the target's, or a plain create's for a new target), under the umask or
// the folder's default ACL as any create, but for those that would let others read or write it
// while it is written whom the target did not let.
//
// The target is only ever replaced by a rename, so that a process killed at any moment leaves it
// whole, old or new. Nothing is written to the file it replaces, and it is opened for reading only
// (to hold its lock), for writing only where this process may not read it.
// What is at the target when the new file takes its place must pass the checks create() applied to
// what was there: a file or link put at the target meanwhile that does not is left as it is.
#pragma once

#include <pembrix/export.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pembrix {

class PEMBRIX_API file_replacement
{
public:
    // A check of the caller's own on an existing file it may replace, given a path that opens that
    // very file: when the target is held, the locked file through this process's descriptor of it
    // (whatever is put at the target meanwhile), otherwise the target's links followed. "" accepts
    // it, any other text refuses it and is the reason failure() gives (error() 0).
    using target_check = std::function<std::string(const std::filesystem::path& file)>;

    // Nothing is made before create(). A relative target is taken from the current folder.
    explicit file_replacement(const std::filesystem::path& target);
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;
    // Removes the new file unless it replaced the target.
    ~file_replacement();

    // Makes the new file, empty. Refused, before anything is made, when the target exists but is
    // not a regular file once its links are followed (a folder, a device, a FIFO, a socket), when
    // its links loop, when this process may not write the existing file (a read-only file: the
    // rename would replace a file protected against writing; asked of the system, the file is not
    // opened), when the rename may not replace it (another user's file in a folder whose sticky
    // bit keeps it to its owner: "it belongs to another user, and the sticky bit of its folder lets
    // only its owner replace it"), and when the check given to check_targets_with() refuses it (run
    // once the file is locked, when the target is held). The leftovers of ended writers of the target go first,
    // before the new file takes any disk space. False, with the reason in failure(), when refused
    // or when the new file cannot be made (nothing is left of it then).
    bool create();

    // Sets the check of the caller's own that create() runs on an existing file at the target, and
    // that commit() runs again on a file put at the target since. Best set before create().
    void check_targets_with(target_check check);

    // Takes, without waiting, the exclusive lock of the existing target that HDF5 and the file
    // devices of this library take while they have a file open, and holds it until the target is
    // replaced or this object ends, so that none of them opens the target in the meantime and
    // writes what the replacement would lose. Best called before create(), whose checks then run
    // on the locked file. commit() replaces only a target whose lock is held: one made or put at
    // the path since is locked then, or the commit fails. Every check of a held file goes through
    // the descriptor that holds its lock, and the commit replaces only that file: a path given to
    // another file between the look at it and its lock is refused ("the file at it changed
    // meanwhile"; at the commit, looked at again). True when there is no regular file at
    // the target (create() refuses what is not one); false, with the reason (error() EWOULDBLOCK:
    // another open file holds the lock, in this process or another; refused_by_this_process()
    // tells the first), when the lock cannot be had. The lock is taken on a descriptor open for
    // reading only, for writing only where this process may not read the file. Nothing is written
    // to the target.
    bool hold_target();

    // Whether the lock that refused the last hold_target() or commit() (error() EWOULDBLOCK) is
    // held by another replacement of this process.
    bool refused_by_this_process() const;

    // Whether a replacement of this process holds the lock of the file at the path (its links
    // followed).
    static bool held_in_this_process(const std::filesystem::path& file);

    // A path that opens the new file again (the file may have no name of its own: the path then
    // goes through this process's descriptor of it), valid until commit() or destruction.
    const std::filesystem::path& path() const;
    // This process's descriptor of the new file, open for reading and writing.
    int descriptor() const;

    // Writes the size bytes into the (empty) new file, their disk space taken first (a full disk
    // fails here, before a byte is written, rather than part-way). False, with the reason, when
    // the space cannot be taken or the bytes written.
    bool write(const char* bytes, std::int64_t size);

    // Puts the new file in the target's place once its bytes are on the disk (fsync). What is at
    // the target is looked at again first: its links must lead where they led at create() (a link
    // put at the target, or changed, since is refused: "its symbolic links changed meanwhile"), and
    // a file put there since must pass create()'s checks (a regular file this process may write
    // and replace, its lock taken when the target is held, the caller's check), or it is left as it
    // is. An existing target's owner, group, permissions, user attributes and access ACL are carried
    // over (those the file system keeps; an access ACL the new file got from the folder's default
    // ACL is dropped) as far as this process and the file system let them be given: another user's
    // file that this process may write (through its group, say) becomes this process's user's file,
    // of the same group where this user belongs to it, and a file system that refuses chmod leaves
    // the new file the permission bits it gives it (a set-id bit goes with an owner or group not
    // kept); user attributes this process may not read (of a file it may write but not read) are
    // not carried. Where the new file so lacks something of the old one's, the logger "pembrix"
    // says what once it has replaced it (a warning: "The file '<path>' was replaced by a new file
    // with owner 1000 instead of 4242, without the extended attribute user.tag: this process or the
    // file system could not give it those of the file it replaced"). A new target gets exactly what a plain create of a file with mode 0666 gets in its
    // folder: the permission bits and access ACL the kernel gives an empty file made there for the
    // purpose (and removed at once) from the folder's default ACL, or else from the umask; where
    // the file system refuses to change them, it keeps those it was made with (see above). The
    // rename then replaces the target in one step: a reader sees the old file
    // or the new one, and other hard links of the old file keep its bytes. Where the file system
    // allows, the rename takes the place of the very file that was checked: a file put there in
    // the last instant goes back (the new file is at the target meanwhile, for an instant) and is
    // checked in turn, so that none is replaced unchecked. A process killed at any moment leaves
    // the whole old file or the whole new one at the target. False, with the reason, when a step
    // fails: the target is then as it was. The leftovers of ended writers go again after a success.
    bool commit();

    // Why the last step failed: what the target is ("a character device, not a regular file")
    // or the system's text for the failing call; "" after a success.
    const std::string& failure() const;
    // The errno of the failing call; 0 after a success, and for a refusal of what the target is.
    int error() const;

private:
    struct state;
    std::unique_ptr<state> self_;
};

} // namespace pembrix
