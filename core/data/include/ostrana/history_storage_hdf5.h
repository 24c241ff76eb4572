// ostrana::history_storage_hdf5: keeps the operation history in a data store as one compound
// record per operation, in the extendible set "/History/Operations".
#pragma once

#include <ostrana/export.h>
#include <ostrana/fwd.h>
#include <ostrana/history_storage.h>

#include <memory>

namespace ostrana {

// Operations wait in memory until flush_history appends them after what the set holds then
// (other storages on the set included) and writes out the store's file; retrieve_history flushes
// first, then reads what was added since the previous retrieval and returns every operation read
// so far. The set-up refuses (logs, and the set-up fails) a set that is not one-dimensional or
// whose records are not the nine members of the history record with types that hold them; numbers
// stored unsigned keep their 64 bits as well as signed ones. A storage whose set-up failed still
// takes operations, but every flush and retrieval fails. Copies share the set and keep their own
// counters and operations.
class OSTRANA_API history_storage_hdf5 final : public history_storage
{
public:
    // Opens "/History/Operations" of the store, or creates it empty.
    explicit history_storage_hdf5(const data_store& store);
    history_storage_hdf5(const history_storage_hdf5& other);
    history_storage_hdf5(history_storage_hdf5&& other) noexcept;
    history_storage_hdf5& operator=(const history_storage_hdf5& other);
    history_storage_hdf5& operator=(history_storage_hdf5&& other) noexcept;
    // Pending operations are not written.
    ~history_storage_hdf5() override;

    // An operation with a text the set cannot keep whole is refused (false, logged): a NUL byte
    // (where a stored text ends), or a byte that is not ASCII in a set of ASCII texts.
    bool emplace_operation(pembrix::uuid id, std::string name, std::uint64_t time, pembrix::uuid parent_id,
                           std::uint64_t source, std::uint64_t destination, std::string options, std::string status,
                           std::string environment) override;
    bool emplace_operation(const history_operation& operation) override;
    bool emplace_operation(history_operation&& operation) override;
    // A failed write, or a failed writing out of the file, leaves the pending operations and the
    // set's length as they were, so the next flush writes the same operations.
    bool flush_history() override;
    // Records that cannot be read (a file damaged by a full disk or a kill) and elements never
    // written (a set grown by another program) are left out with a warning and not read again;
    // every other record is returned.
    std::optional<std::vector<history_operation>> retrieve_history() override;
    void mute() override;
    void unmute() override;
    bool muted() const override;

private:
    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
