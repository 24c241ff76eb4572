// data_selection: the selection handle, its typed transfer checks, and the reading of a
// reference set's references back as selections.
#include <ostrana/data_selection.h>

#include "group_backend.h"
#include "handle_access.h"
#include "record_copy.h"
#include "hdf5_scoped.h"
#include "reference_backend.h"
#include "selection_backend.h"
#include "set_backend.h"
#include "store_binding.h"
#include "store_log.h"

namespace ostrana {

using details::object_id_of;

namespace {

// One selection per reference of the set: the block the reference designates, on the opened
// referenced set. A region that is not one regular block, or a target that is no longer the set
// the reference was made on, leaves its selection invalid.
bool read_reference_selections(const details::data_selection_pimpl& selection, std::vector<data_selection>& out)
{
    // Emptied before the checks, so a refused call leaves the caller with no selections rather
    // than old ones.
    out.clear();
    const hid_t set = details::object_id(selection);
    if (!details::is_valid_object(selection) || !details::holds_references(set))
        return false;
    std::vector<details::region_reference> references;
    // A set that holds no references is a failed read, as one whose references cannot be read is:
    // false, with an empty vector.
    if (!details::read_references(set, references) || references.empty())
        return false;
    const details::reference_note note = details::read_reference_note(set);
    // Sized up front so that out[i] answers reference i. If the second of three references fails,
    // the result still has three entries and out[1] stays the invalid selection that resize made.
    out.resize(references.size());
    details::target_checks checks;
    for (std::size_t i = 0; i < references.size(); ++i)
    {
        // The region is read from the target's header: only once the target is known to be there.
        details::scoped_id target = details::open_current_target(set, note, i, references[i], checks);
        // A lost target costs its own entry only and the function still returns true, so callers
        // have to test each selection before using it.
        if (!target)
            continue;
        const details::scoped_id region =
            details::scoped_space(H5Rget_region(set, H5R_DATASET_REGION, references[i].bytes));
        auto record = std::make_unique<details::data_selection_pimpl>();
        // region is tested first because region_block reads it. On failure the half-filled record
        // and the open target are dropped by their owners at the continue.
        if (!region || !details::region_block(region.get(), note, i, record->offsets, record->counts))
        {
            details::store_log()->warn("The hyperslab is not regular and cannot be assigned to a data_selection object.");
            continue;
        }
        // The record takes the target's id over from scoped_id, which would otherwise close it at
        // the end of this pass. This comes after the last continue, so a skipped reference never
        // gives its id away.
        record->ids[details::object_key] = target.release();
        // The location is the reference set itself, not the set the reference points to, which is
        // under object_key.
        details::share_id(*record, details::location_key, set);
        record->binding = selection.binding;
        out[i] = details::handle_access::make<data_selection>(std::move(record));
    }
    return true;
}

} // namespace

// A default selection has a record with no object id put in it; pimpl_ is null only in a handle
// whose record was moved out, hence the null tests in the methods below.
data_selection::data_selection() : pimpl_(std::make_unique<details::data_selection_pimpl>()) {}

data_selection::data_selection(std::unique_ptr<details::data_selection_pimpl> record) : pimpl_(std::move(record)) {}

data_selection::data_selection(const data_selection& other) : pimpl_(std::make_unique<details::data_selection_pimpl>(*other.pimpl_)) {}

data_selection::data_selection(data_selection&& other) noexcept = default;

data_selection& data_selection::operator=(const data_selection& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

data_selection& data_selection::operator=(data_selection&& other) noexcept = default;

data_selection::~data_selection() = default;

data_selection::operator bool() const
{
    return pimpl_ && details::is_valid_object(*pimpl_);
}

bool operator==(const data_selection& a, const data_selection& b)
{
    // An invalid selection equals nothing, itself included. Equal id counts let the loop below run
    // over a's keys alone: if each is in b too, b has no further key.
    if (!a || !b || a.pimpl_->ids.size() != b.pimpl_->ids.size())
        return false;
    for (const auto& entry : a.pimpl_->ids)
        if (!b.pimpl_->ids.contains(entry.first) ||
            details::id_of(*a.pimpl_, entry.first) != details::id_of(*b.pimpl_, entry.first))
            return false;
    return true;
}

bool operator!=(const data_selection& a, const data_selection& b)
{
    return !(a == b);
}

data_shape data_selection::shape() const
{
    return pimpl_ ? details::selection_shape(*pimpl_) : data_shape(true);
}

data_type data_selection::type() const
{
    return pimpl_ ? details::selection_type(*pimpl_) : dt_invalid;
}

std::vector<std::uint64_t> data_selection::offsets() const
{
    return pimpl_ ? details::selection_offsets(*pimpl_) : std::vector<std::uint64_t>();
}

std::string data_selection::set_name() const
{
    // An invalid selection gives an empty name without asking for the name of an id it does not
    // have.
    return pimpl_ && details::is_valid_object(*pimpl_) ? details::object_name(details::object_id(*pimpl_))
                                                        : std::string();
}

bool data_selection::read(std::vector<data_selection>& references) const
{
    // dt_mixed_ref is what tells read_value that the untyped pointer is a vector of selections, so
    // the two must stay paired.
    return read_content(&references, dt_mixed_ref);
}

bool data_selection::read_value(void* out, data_type type) const
{
    if (!pimpl_)
        return false;
    // The cast trusts the type alone: dt_mixed_ref with any other destination is undefined
    // behaviour.
    if (type == dt_mixed_ref)
        return read_reference_selections(*pimpl_, *static_cast<std::vector<data_selection>*>(out));
    return details::move_selection(*pimpl_, out, type, false);
}

bool data_selection::write_value(const void* in, data_type type)
{
    // References can be read through a selection but not written. That type is refused before
    // may_write is asked.
    if (!pimpl_ || type == dt_mixed_ref || !details::may_write(pimpl_.get(), "Unable to write data to a dataset"))
        return false;
    // move_selection serves both directions through one plain pointer, hence the const_cast; the
    // last argument is true to write and false to read.
    return details::move_selection(*pimpl_, const_cast<void*>(in), type, true);
}

bool data_selection::read_content(void* out, data_type type, bool one_value) const
{
    auto log = details::store_log();
    if (!*this)
    {
        log->error("Invalid selection to read the content of a dataset");
        return false;
    }
    // Tested after the selection itself, as the message says that the selection is valid.
    if (type == dt_invalid)
    {
        log->error("This selection is valid, but the selected set has an invalid data_type");
        return false;
    }
    // No destination (the count was too large to count or to hold) has room for nothing, and a
    // destination of one value has no room for a second.
    bool no_room = false;
    if (!out || one_value)
    {
        // The shape is asked for only when the count matters. A null destination passes with a
        // count of 0 and is refused with 5; a one-value destination passes with 1 and is refused
        // with 2.
        const std::int64_t count = shape().num_elements();
        no_room = (!out && count != 0) || (one_value && count > 1);
    }
    // When there is no room, read_value is not called, so nothing is moved.
    if (no_room || !read_value(out, type))
    {
        log->error("Invalid value to read the content of a dataset");
        return false;
    }
    return true;
}

bool data_selection::write_content(const void* in, data_type type, std::optional<std::int64_t> data_count)
{
    auto log = details::store_log();
    if (!*this)
    {
        log->error("Invalid selection to write the content of a dataset");
        return false;
    }
    // The count must match exactly: for 10 selected elements, 9 and 11 are both refused. Without a
    // count nothing is compared, and the caller answers for the size of the buffer.
    if (data_count && *data_count != shape().num_elements())
    {
        log->error("The number of elements to write is not the same than in the shape of the selection");
        return false;
    }
    // This also reports a write refused by may_write or for its type, not only a failed transfer.
    if (!write_value(in, type))
    {
        log->error("Invalid value to write the content of a dataset");
        return false;
    }
    return true;
}

} // namespace ostrana
