// data_store: in-memory and file stores, the store's mark on the root group, flush and name.
#include <ostrana/data_store.h>

#include "attribute_backend.h"
#include "group_backend.h"
#include "handle_access.h"
#include "record_copy.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "inherited_files.h"
#include "lock_holder.h"
#include "memory_image.h"
#include "store_binding.h"
#include "store_dump.h"
#include "store_log.h"
#include "type_mapping.h"

#include <pembrix/file_kind.h>

#include <cstddef>

namespace ostrana {

namespace {

// The mark every store file carries on its root group.
const std::string api_attribute = "api";
const std::string api_version = "com.zandok.data_store/v0";

// An in-memory store keeps 256 KiB of metadata decoded, at most. The library's cache grows to
// 32 MiB when many objects are made, and decoded headers and index nodes take many times their
// stored size (a read of thousands of channels held hundreds of megabytes), while a miss only
// decodes again what the image holds.
constexpr std::size_t memory_metadata_cache = std::size_t(1) << 18;

bool bound_metadata_cache(hid_t access)
{
    H5AC_cache_config_t config{};
    config.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (H5Pget_mdc_config(access, &config) < 0)
        return false;
    config.set_initial_size = true;
    config.initial_size = memory_metadata_cache;
    config.min_size = memory_metadata_cache;
    config.max_size = memory_metadata_cache;
    return H5Pset_mdc_config(access, &config) >= 0;
}

hid_t file_access_with_bounds()
{
    details::scoped_id access = details::scoped_plist(H5Pcreate(H5P_FILE_ACCESS));
    if (!access || H5Pset_libver_bounds(access.get(), details::libver_low, details::libver_high) < 0)
        return H5I_INVALID_HID;
    return access.release();
}

// An in-memory store's chunk indexes have nodes of 2 x 4 entries rather than the library's 2 x 32:
// a store holds mostly short sets of one chunk each, whose index would otherwise take a node of
// about 3 KiB, several times the set itself, all of it in memory. The value is kept in the
// superblock extension, which every reader of the format (HDF5 1.8 and later) knows; dumps are new
// files with the library's value.
constexpr unsigned memory_chunk_index_k = 4;

hid_t memory_file_creation()
{
    details::scoped_id creation = details::scoped_plist(H5Pcreate(H5P_FILE_CREATE));
    if (!creation || H5Pset_istore_k(creation.get(), memory_chunk_index_k) < 0)
        return H5P_DEFAULT;
    return creation.release();
}

// The store's record takes its own reference of the file's one open.
void bind(details::data_store_pimpl& record, const std::shared_ptr<const details::store_binding>& binding)
{
    record.binding = binding;
    details::share_id(record, details::object_key, details::file_id_of(*binding));
}

void write_mark(data_store& store)
{
    data_attribute mark = store.root().create_attribute(api_attribute, data_shape(false), dt_string);
    if (mark)
        mark.write(api_version.c_str());
}

} // namespace

data_store::data_store() : pimpl_(std::make_unique<details::data_store_pimpl>())
{
    if (!details::hdf5_usable_in_this_process())
    {
        details::store_log()->error("Impossible to create an in-memory data store: this process was forked while "
                                    "another thread was inside the HDF5 library");
        return;
    }
    details::install_error_handler();
    const details::scoped_id access = details::scoped_plist(file_access_with_bounds());
    hid_t file = H5I_INVALID_HID;
    // The file lives in memory until its last handle goes.
    if (access)
    {
        bound_metadata_cache(access.get());
        const hid_t creation = memory_file_creation();
        file = details::create_memory_file(access.get(), creation);
        if (creation != H5P_DEFAULT)
            H5Pclose(creation);
    }
    if (file < 0)
    {
        details::store_log()->error("Impossible to create an in-memory data store");
        file = H5I_INVALID_HID;
    }
    pimpl_->ids[details::object_key] = file;
    write_mark(*this);
}

data_store::data_store(const std::string& path, openmode mode) : pimpl_(std::make_unique<details::data_store_pimpl>())
{
    details::install_error_handler();
    auto log = details::store_log();
    // Told before HDF5 opens the path, which would wait on a FIFO for a writer (for ever, should
    // none come) and may act on a device.
    if (const std::string kind = pembrix::not_a_regular_file(path); !kind.empty())
    {
        if (mode == openmode::create)
            log->error("Impossible to create the file \"{}\": {}.", path, kind);
        else
            log->error("Impossible to read the file \"{}\": {}.", path, kind);
        return;
    }
    // The file is opened once in the process: a store of a file that another store of the
    // process has open shares that open (see store_binding.h).
    if (mode == openmode::create)
    {
        const details::scoped_id creation = details::scoped_plist(H5Pcreate(H5P_FILE_CREATE));
        const details::scoped_id access = details::scoped_plist(file_access_with_bounds());
        const details::store_file_open created = creation && access
                                                     ? details::create_store_file(path, creation.get(), access.get())
                                                     : details::store_file_open{};
        if (!created.refusal.empty())
            log->error("Impossible to create the file \"{}\": {}.", path, created.refusal);
        if (created.binding)
            bind(*pimpl_, created.binding);
        write_mark(*this);
        return;
    }

    // Opened with the same bounds, so that objects added to a store written before the lower
    // bound was raised get the new format too; what the file holds already stays as it is.
    const bool read_only = mode == openmode::read_only;
    const details::scoped_id access = details::scoped_plist(file_access_with_bounds());
    const details::store_file_open opened =
        details::open_store_file(path, read_only, access ? access.get() : H5P_DEFAULT);
    if (!opened.binding)
    {
        // HDF5 tells a refused lock only in its error stack: the lock is asked again to say so.
        const std::string holder =
            opened.refusal.empty() ? details::lock_holder(path, !read_only) : opened.refusal;
        if (holder.empty())
            log->error("Impossible to read the file \"{}\"", path);
        else
            log->error("Impossible to read the file \"{}\": {}.", path, holder);
        return;
    }
    bind(*pimpl_, opened.binding);

    std::string mark;
    data_attribute attribute = root().retrieve_attribute(api_attribute);
    details::read_text_attribute(details::object_id_of(details::handle_access::pimpl(attribute)), mark);
    if (mark != api_version)
    {
        log->error("The file \"{}\" is not a data store: its root attribute \"{}\" does not hold \"{}\"", path,
                   api_attribute, api_version);
        // The attribute handle keeps the file open until it goes.
        attribute = data_attribute();
        details::release_references(*pimpl_);
        pimpl_->ids[details::object_key] = H5I_INVALID_HID;
        pimpl_->binding.reset();
    }
}

data_store::data_store(const data_store& other) : pimpl_(std::make_unique<details::data_store_pimpl>(*other.pimpl_)) {}

data_store::data_store(data_store&& other) noexcept = default;

data_store& data_store::operator=(const data_store& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

data_store& data_store::operator=(data_store&& other) noexcept = default;

data_store::~data_store() = default;

data_store::operator bool() const
{
    return is_valid();
}

bool data_store::is_valid() const
{
    return pimpl_ && details::is_valid_object(*pimpl_);
}

bool data_store::operator==(const data_store& other) const
{
    return pimpl_ && other.pimpl_ && details::same_object(*pimpl_, *other.pimpl_);
}

bool data_store::operator!=(const data_store& other) const
{
    return !(*this == other);
}

data_group data_store::root()
{
    auto record = std::make_unique<details::data_group_pimpl>();
    record->ids[details::object_key] = details::open_group(details::object_id_of(pimpl_), "/");
    if (pimpl_)
        record->binding = pimpl_->binding;
    return details::handle_access::make<data_group>(std::move(record));
}

bool data_store::flush() const
{
    const hid_t file = details::object_id_of(pimpl_);
    auto log = details::store_log();
    if (file == H5I_INVALID_HID)
    {
        log->error("HDF5 Flush : invalid file ID");
        return false;
    }
    // What other stores of the process wrote is theirs to flush: a read-only store's flush does
    // nothing, as HDF5's does for a file open for reading only, unless a write-out of the file
    // failed (a closed writer's writes wait on it).
    if (!details::write_out_store(*pimpl_))
    {
        log->error("HDF5 Flush : Unable to flush the content of the store");
        return false;
    }
    return true;
}

std::string data_store::name()
{
    // The file's one open holds the path of the store that opened it first.
    if (pimpl_ && pimpl_->binding && details::object_id(*pimpl_) != H5I_INVALID_HID)
        return pimpl_->binding->path;
    const hid_t file = details::object_id_of(pimpl_);
    const ssize_t length = H5Fget_name(file, nullptr, 0);
    std::string name(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length < 0 || H5Fget_name(file, name.data(), name.size() + 1) < 0)
    {
        details::store_log()->error("Unable to get the name of the data_store object");
        return {};
    }
    return name;
}

bool data_store::dump(const std::string& path) const
{
    return details::dump_store(details::object_id_of(pimpl_), path);
}

} // namespace ostrana
