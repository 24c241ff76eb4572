// ostrana::history_storage_json: keeps the operation history in a data store as one compact JSON
// text per operation, in the string set "/History/OperationsJson".
#pragma once

#include <ostrana/export.h>
#include <ostrana/fwd.h>
#include <ostrana/history_storage.h>

#include <memory>

namespace ostrana {

// Operations are dumped to texts when taken and wait in memory until flush_history appends them
// after what the set holds then (other storages on the set included) and writes out the store's
// file; retrieve_history reads the texts added since the previous retrieval (not the pending ones)
// and returns every operation read so far. The set-up refuses (logs, and the set-up fails) a set
// that is not one-dimensional or does not hold variable-length texts; texts are written in the
// set's character set (in an ASCII set, other characters are JSON escapes). A storage whose set-up
// failed still takes operations, but its flushes fail. Copies refer to the same set and keep
// their own counters, texts and operations. A moved-from storage may only be destroyed or
// assigned to.
class OSTRANA_API history_storage_json final : public history_storage
{
public:
    // Retrieves "/History/OperationsJson" of the store, or creates it empty.
    explicit history_storage_json(const data_store& store);
    history_storage_json(const history_storage_json& other);
    history_storage_json(history_storage_json&& other) noexcept;
    history_storage_json& operator=(const history_storage_json& other);
    history_storage_json& operator=(history_storage_json&& other) noexcept;
    // Pending texts are not written.
    ~history_storage_json() override;

    // JSON holds only UTF-8: a text of the operation that is not valid UTF-8 is written with each
    // faulty sequence replaced by U+FFFD, so taking an operation never throws.
    bool emplace_operation(pembrix::uuid id, std::string name, std::uint64_t time, pembrix::uuid parent_id,
                           std::uint64_t source, std::uint64_t destination, std::string options, std::string status,
                           std::string environment) override;
    bool emplace_operation(const history_operation& operation) override;
    bool emplace_operation(history_operation&& operation) override;
    // false when the texts could not be written, or the file not written out: they stay
    // pending, and the set keeps its previous length, so the next flush writes them at the same
    // place.
    bool flush_history() override;
    // An empty optional when muted or when the set's length cannot be read. Bytes that are not
    // UTF-8 in an element (left by another writer) are read as U+FFFD, with a warning. An element
    // that is not the JSON form of an operation is skipped, with a warning naming its index;
    // elements that cannot be read (a file damaged by a full disk or a kill) and elements never
    // written (a set grown by another program) are left out with a warning. None of them is read
    // again, every other operation is returned, and nothing is thrown.
    std::optional<std::vector<history_operation>> retrieve_history() override;
    void mute() override;
    void unmute() override;
    bool muted() const override;

private:
    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
