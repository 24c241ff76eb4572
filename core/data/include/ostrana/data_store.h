// ostrana::data_store: one HDF5 file holding an acquisition, on disk or in memory, marked on its
// root group as a file of this system.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/export.h>

#include <memory>
#include <string>

namespace ostrana {

namespace details {
struct data_store_pimpl;
} // namespace details

class OSTRANA_API data_store
{
public:
    enum class openmode : int
    {
        // Creates the file, emptying an existing one.
        create = 0,
        read_only = 1,
        // Also every value other than create and read_only.
        read_write = 2,
    };

    // A new store kept in memory only, under a random 16-character name.
    data_store();
    // Creates or opens the file at path. An opened file must carry the store's mark; a store
    // that could not be made or opened is not valid, and the log says why.
    data_store(const std::string& path, openmode mode);
    // Copies share the file.
    data_store(const data_store& other);
    data_store(data_store&& other) noexcept;
    data_store& operator=(const data_store& other);
    data_store& operator=(data_store&& other) noexcept;
    ~data_store();

    explicit operator bool() const;
    bool is_valid() const;
    // Same HDF5 file.
    bool operator==(const data_store& other) const;
    bool operator!=(const data_store& other) const;

    data_group root();
    bool flush() const;
    // The path the file was made or opened with, or the in-memory name.
    std::string name();
    // Writes the whole store into a new HDF5 file at path (replacing an HDF5 file there that no
    // store of this process has open), with every name of every object and region references
    // rebuilt to designate the sets of the same paths in the new file. The copy is made in
    // memory, then written beside the target (its disk space taken first) and renamed over it
    // (pembrix::file_replacement): on failure, a full disk included, false with the reason in the
    // log, and whatever was at path is as it was.
    bool dump(const std::string& path) const;

private:
    std::unique_ptr<details::data_store_pimpl> pimpl_;
};

// Closes the HDF5 library and every identifier it handed out, after writing out every file still
// open; handles kept across it become invalid. A later store starts the library again. While a
// file cannot be written out (a full disk), or once HDF5 failed to close one, the library cannot
// be closed without crashing: it is then left open (logged), the handles becoming invalid all
// the same.
OSTRANA_API void shutdown_storage();

} // namespace ostrana
