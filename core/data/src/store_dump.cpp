// The dump of a store: groups and their attributes re-created, sets of values copied, every
// further name of an object made again as a hard link, and sets of region references rebuilt
// last so that each reference designates the set of the same path in the new file (a copied
// reference would still point into the old file). The dump is made in memory, then written into
// a new file that replaces the one at the path only once it is whole on the disk; the file at the
// path is locked against other openers from the start of the dump until it is replaced, and what
// is at the path then must pass the checks the start applied.
#include "store_dump.h"

#include "attribute_backend.h"
#include "dump_stages.h"
#include "group_backend.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "memory_image.h"
#include "reference_backend.h"
#include "set_backend.h"
#include "store_binding.h"
#include "store_log.h"

#include <pembrix/file_replacement.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace ostrana::details {

namespace {

// One reference set of the store, read and ready to be made again in the dump.
struct reference_set_copy
{
    std::string path;
    std::vector<std::unique_ptr<data_selection_pimpl>> selections;
    std::vector<std::string> targets;
};

std::string child_path(const std::string& parent, const char* name)
{
    return parent == "/" ? "/" + std::string(name) : parent + "/" + name;
}

class store_copier
{
public:
    store_copier(hid_t source, hid_t target, hid_t links, hid_t copies)
        : source_(source), target_(target), links_(links), copies_(copies)
    {
    }

    // Copies the tree below the root; reference sets are only listed.
    bool copy_tree()
    {
        const scoped_id root = scoped_object(H5Oopen(source_, "/", H5P_DEFAULT));
        object_info info{};
        if (!root || get_object_info(root.get(), info, H5O_INFO_BASIC) < 0 || !copy_group("/"))
            return false;
        first_names_[info.addr] = "/";
        return copy_children("/");
    }

    // Makes the listed reference sets again, those whose targets exist first (a set may refer to
    // another reference set), then their further names.
    bool rebuild_reference_sets()
    {
        std::vector<reference_set_copy> pending;
        for (const auto& path : reference_sets_)
        {
            pending.emplace_back();
            if (!read_reference_set(path, pending.back()))
                return false;
        }
        while (!pending.empty())
        {
            bool progress = false;
            for (auto it = pending.begin(); it != pending.end();)
            {
                if (!targets_exist(*it))
                {
                    ++it;
                    continue;
                }
                if (!make_reference_set(*it))
                    return false;
                progress = true;
                it = pending.erase(it);
            }
            if (!progress)
            {
                store_log()->error("Error when create the dataset of references '{}'.", pending.front().path);
                return false;
            }
        }
        return true;
    }

private:
    bool copy_group(const std::string& path)
    {
        const scoped_id copy = scoped_object(create_group_at(target_, path == "/" ? "." : path));
        const scoped_id original = scoped_object(H5Oopen(source_, path.c_str(), H5P_DEFAULT));
        return copy && original && copy_all_attributes(original.get(), copy.get());
    }

    bool copy_children(const std::string& path)
    {
        const scoped_id group = scoped_object(H5Oopen(source_, path.c_str(), H5P_DEFAULT));
        std::vector<std::string> names;
        hsize_t position = 0;
        const auto collect = [](hid_t, const char* name, const link_info*, void* data) -> herr_t {
            static_cast<std::vector<std::string>*>(data)->emplace_back(name);
            return 0;
        };
        if (!group || iterate_links(group.get(), H5_INDEX_NAME, H5_ITER_INC, &position, collect, &names) < 0)
        {
            store_log()->error("Unable to copy the object '{}'.", path);
            return false;
        }
        for (const auto& name : names)
        {
            const std::string child = child_path(path, name.c_str());
            if (!copy_link(child))
            {
                store_log()->error("Unable to copy the object '{}'.", child);
                return false;
            }
        }
        return true;
    }

    bool copy_link(const std::string& path)
    {
        link_info link{};
        if (get_link_info(source_, path.c_str(), link) < 0)
            return false;
        if (link.type != H5L_TYPE_HARD)
            return copy_soft_or_external_link(path, link);
        object_info info{};
        if (get_object_info_by_name(source_, path.c_str(), info, H5O_INFO_BASIC) < 0)
            return false;
        const auto first = first_names_.find(info.addr);
        if (first != first_names_.end())
            return link_again(path, first->second);
        first_names_[info.addr] = path;
        switch (info.type)
        {
        case H5O_TYPE_GROUP: return copy_group(path) && copy_children(path);
        case H5O_TYPE_DATASET: return copy_set(path);
        default: return copy_object(path);
        }
    }

    // HDF5 1.10 crashes when H5Ocopy copies attributes kept in dense storage that hold
    // variable-length values (texts): the object is copied without its attributes, which are
    // then copied one by one.
    bool copy_object(const std::string& path)
    {
        if (H5Ocopy(source_, path.c_str(), target_, path.c_str(), copies_, links_) < 0)
            return false;
        const scoped_id original = scoped_object(H5Oopen(source_, path.c_str(), H5P_DEFAULT));
        const scoped_id copy = scoped_object(H5Oopen(target_, path.c_str(), H5P_DEFAULT));
        return original && copy && copy_all_attributes(original.get(), copy.get());
    }

    bool copy_set(const std::string& path)
    {
        const scoped_id set = scoped_dataset(H5Dopen2(source_, path.c_str(), H5P_DEFAULT));
        if (set && holds_references(set.get()))
        {
            reference_sets_.push_back(path);
            return true;
        }
        return copy_object(path);
    }

    // A further name of an object already met: a hard link to its first name in the dump, made
    // once the object is there (reference sets are made last).
    bool link_again(const std::string& path, const std::string& first)
    {
        for (const auto& reference_set : reference_sets_)
        {
            if (reference_set == first)
            {
                later_names_.emplace(first, path);
                return true;
            }
        }
        return H5Lcreate_hard(target_, first.c_str(), target_, path.c_str(), links_, H5P_DEFAULT) >= 0;
    }

    bool copy_soft_or_external_link(const std::string& path, const link_info& link)
    {
        std::vector<char> value(link.u.val_size + 1, '\0');
        if (H5Lget_val(source_, path.c_str(), value.data(), value.size(), H5P_DEFAULT) < 0)
            return false;
        if (link.type == H5L_TYPE_SOFT)
            return H5Lcreate_soft(value.data(), target_, path.c_str(), links_, H5P_DEFAULT) >= 0;
        const char* file = nullptr;
        const char* object = nullptr;
        if (link.type != H5L_TYPE_EXTERNAL ||
            H5Lunpack_elink_val(value.data(), value.size(), nullptr, &file, &object) < 0)
            return false;
        return H5Lcreate_external(file, object, target_, path.c_str(), links_, H5P_DEFAULT) >= 0;
    }

    // Reads the references of the set and turns each into a selection of the same block of the
    // set of the same path in the dump.
    bool read_reference_set(const std::string& path, reference_set_copy& copy)
    {
        auto log = store_log();
        copy.path = path;
        const scoped_id set = scoped_dataset(H5Dopen2(source_, path.c_str(), H5P_DEFAULT));
        if (!set)
        {
            log->error("Unable to open the referenced dataset '{}'.", path);
            return false;
        }
        if (element_count(set.get()) < 0)
        {
            log->error("Unable to get the data space of the referenced dataset '{}'.", path);
            return false;
        }
        const scoped_id type = scoped_type(H5Dget_type(set.get()));
        if (!type)
        {
            log->error("Unable to get the data type of the referenced dataset '{}'.", path);
            return false;
        }
        std::vector<region_reference> references;
        if (!read_references(set.get(), references))
        {
            log->error("Unable to read the data of the referenced dataset '{}'.", path);
            return false;
        }
        const reference_note note = read_reference_note(set.get());
        target_checks checks;
        // The name given to each target, by its address: a target is named once per set.
        std::map<haddr_t, std::string> names;
        for (std::size_t i = 0; i < references.size(); ++i)
        {
            const void* reference = references[i].bytes;
            auto selection = std::make_unique<data_selection_pimpl>();
            // A reference whose set was deleted (or replaced) designates no set of the dump.
            selection->ids[object_key] = open_current_target(set.get(), note, i, references[i], checks).release();
            if (object_id(*selection) < 0)
            {
                log->error("Error when extracting referenced dataset_id for reference dataset '{}' ({}).", path, i);
                return false;
            }
            std::string name;
            if (!target_path(set.get(), note, i, checks, object_id(*selection), reference, names, name))
                return false;
            const scoped_id region = scoped_space(H5Rget_region(set.get(), H5R_DATASET_REGION, reference));
            if (!region)
            {
                log->error("Error when extracting reference region in dataset '{}' ({}).", path, i);
                return false;
            }
            // An empty block is carried as one, with the extents its note recorded.
            if (!region_block(region.get(), note, i, selection->offsets, selection->counts))
            {
                log->error("Error when extracting reference region values in dataset '{}' ({}).", path, i);
                return false;
            }
            share_id(*selection, location_key, target_);
            selection->relative_name = name;
            copy.targets.push_back(name);
            copy.selections.push_back(std::move(selection));
        }
        return true;
    }

    // The path of the reference's target, which the dump's note records: the name the reference
    // was made by while it still leads to the target (so that, in the dump as in the store, the
    // target's other names may go and that one may not), else the first name the copy met it by.
    // Both are names the dump gives it. Only a target the copy never met (none is, as a target has
    // a name) would be looked up by the library's search of the file, which costs a visit of the
    // whole file.
    bool target_path(hid_t set, const reference_note& note, std::uint64_t index, const target_checks& checks,
                     hid_t target, const void* reference, std::map<haddr_t, std::string>& names,
                     std::string& name) const
    {
        object_info info{};
        if (get_object_info(target, info, H5O_INFO_BASIC) >= 0)
        {
            const auto named = names.find(info.addr);
            if (named != names.end())
            {
                name = named->second;
                return true;
            }
            std::optional<std::string> made_by = noted_path(set, note, index, info.addr, checks);
            const auto first = made_by ? first_names_.end() : first_names_.find(info.addr);
            if (made_by || first != first_names_.end())
            {
                name = made_by ? std::move(*made_by) : first->second;
                names.emplace(info.addr, name);
                return true;
            }
        }
        const ssize_t length = H5Rget_name(set, H5R_DATASET_REGION, reference, nullptr, 0);
        if (length < 1)
        {
            store_log()->error("Error when loading name buffer of dataset.");
            return false;
        }
        name.assign(static_cast<std::size_t>(length), '\0');
        if (H5Rget_name(set, H5R_DATASET_REGION, reference, name.data(), name.size() + 1) < 0)
        {
            store_log()->error("Error when loading the name of a referenced dataset.");
            return false;
        }
        return true;
    }

    bool targets_exist(const reference_set_copy& copy) const
    {
        for (const auto& target : copy.targets)
            if (!path_exists(target_, target))
                return false;
        return true;
    }

    bool make_reference_set(const reference_set_copy& copy)
    {
        std::vector<const data_selection_pimpl*> selections;
        for (const auto& selection : copy.selections)
            selections.push_back(selection.get());
        data_set_pimpl made;
        create_reference_set(made, target_, copy.path, selections);
        const scoped_id original = scoped_dataset(H5Dopen2(source_, copy.path.c_str(), H5P_DEFAULT));
        if (!is_valid_object(made) || !original || !copy_all_attributes(original.get(), object_id(made)))
        {
            store_log()->error("Error when create the dataset of references '{}'.", copy.path);
            return false;
        }
        const auto [first, last] = later_names_.equal_range(copy.path);
        for (auto it = first; it != last; ++it)
        {
            if (H5Lcreate_hard(target_, copy.path.c_str(), target_, it->second.c_str(), links_, H5P_DEFAULT) < 0)
            {
                store_log()->error("Unable to copy the object '{}'.", it->second);
                return false;
            }
        }
        return true;
    }

    hid_t source_;
    hid_t target_;
    hid_t links_;
    hid_t copies_;
    // The first name met of every object, by its address in the store.
    std::map<haddr_t, std::string> first_names_;
    std::vector<std::string> reference_sets_;
    // Further names of reference sets, made once the set is.
    std::multimap<std::string, std::string> later_names_;
};

} // namespace

namespace {

// Whether the path names the file of the store itself.
bool is_own_file(hid_t store, const std::filesystem::path& path)
{
    const auto own = key_of_open_file(store);
    return own && own == key_of_path(path);
}

// Whether this process may not read the file at the path (it may not exist).
bool unreadable(const std::filesystem::path& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES;
}

void log_cannot_replace(const std::string& path, const std::string& why)
{
    store_log()->error("Impossible to create or overwrite the path \"{}\": {}.", path, why);
}

// Logs why the replacement of the file at the path failed at a step.
void log_replacement_failure(const pembrix::file_replacement& replacement, const std::string& path,
                             bool writing)
{
    auto log = store_log();
    if (replacement.error() == EWOULDBLOCK)
    {
        // The lock is held: by another dump of this process, by a store of this process (HDF5
        // locks the files it opens), or by another process.
        if (replacement.refused_by_this_process())
            log_cannot_replace(path, "another dump of this process is writing it");
        else if (open_in_this_process(path))
            log_cannot_replace(path, "a store of this process has it open");
        else
            log->error("The file \"{}\" is currently used. Impossible to dump some content inside.", path);
    }
    else if (writing && replacement.error() != 0)
    {
        log->error("Impossible to write the dump file \"{}\": {} (errno {})", path, replacement.failure(),
                   replacement.error());
    }
    else
    {
        log_cannot_replace(path, replacement.failure());
    }
}

// The number of objects open in the HDF5 file once it is opened again for reading (a file open in
// this process is opened again as the same file: its objects count too), or -1 when it does not
// open as HDF5. The file is only opened for reading (HDF5 cuts a file it opened for writing to its
// end of allocation when it closes it), and without HDF5's lock, which the dump holds; a file this
// process has open opens again only as it was opened, with the lock. Only a dump that holds the
// file's lock looks at it so: another dump's look would count here.
ssize_t objects_open_in(const std::filesystem::path& file, hid_t access_list, const std::string& path)
{
    const scoped_id access = scoped_plist(H5Pcopy(access_list));
    hid_t opened = access && H5Pset_file_locking(access.get(), false, true) >= 0
                       ? H5Fopen(file.c_str(), H5F_ACC_RDONLY, access.get())
                       : H5I_INVALID_HID;
    if (opened < 0)
        opened = H5Fopen(file.c_str(), H5F_ACC_RDONLY, access_list);
    if (opened < 0)
        return -1;
    reach_dump_stage(dump_stage::looked_at_target, path);
    const ssize_t open_objects = H5Fget_obj_count(opened, H5F_OBJ_ALL);
    H5Fclose(opened);
    return open_objects;
}

// Why the file may not be replaced by the dump, told without opening it: it is the file of the
// store being dumped, or this process may not read it; "" otherwise.
std::string refusal_without_opening(hid_t store, const std::filesystem::path& file)
{
    if (is_own_file(store, file))
        return "it is the file of the store being dumped";
    if (unreadable(file))
        return std::strerror(EACCES);
    return {};
}

// Why the file at the path may not be replaced by the dump, logged; "" when it may: an HDF5 file
// this process may read, other than the store's own, that no store of this process has open. Any
// other file stays as it was. Checked on the file found at the start of the dump, and again on a
// file put at the path meanwhile, each under its lock and through the descriptor that holds it
// (file opens it), never by the path, which may lead elsewhere by then.
std::string refusal_of(hid_t store, const std::string& path, const std::filesystem::path& file, hid_t access_list)
{
    reach_dump_stage(dump_stage::checking_target, path);
    if (std::string why = refusal_without_opening(store, file); !why.empty())
    {
        log_cannot_replace(path, why);
        return why;
    }
    auto log = store_log();
    log->trace("The file \"{}\" exists. Checking if in use.", path);
    const ssize_t open_objects = objects_open_in(file, access_list, path);
    if (open_objects < 0)
    {
        log->error("The file \"{}\" is currently used. Impossible to dump some content inside.", path);
        return "not an HDF5 file";
    }
    if (open_objects != 1)
    {
        const std::string why = "a store of this process has it open";
        log_cannot_replace(path, why);
        return why;
    }
    return {};
}

// Takes the file at the path, before the dump is made: the lock that HDF5 and the file devices of
// this library respect is held on it from now until the new file replaces it, so that no process
// opens it meanwhile and writes what the dump would lose (it is refused: the file is locked);
// then the file is checked and the new file is made beside it. refused tells that a check of the
// file refused it and said why.
bool take_target(hid_t store, pembrix::file_replacement& replacement, const std::string& path, hid_t access_list,
                 bool& refused)
{
    // Said before the file is opened at all: the lock of a file this process may not read would
    // be taken on a descriptor open for writing, and the store's own file is locked by the store.
    if (const std::string why = refusal_without_opening(store, path); !why.empty())
    {
        log_cannot_replace(path, why);
        return false;
    }
    replacement.check_targets_with([store, path, access_list, &refused](const std::filesystem::path& file) {
        std::string why = refusal_of(store, path, file, access_list);
        refused = !why.empty();
        return why;
    });
    if (!replacement.hold_target() || !replacement.create())
    {
        if (!refused)
            log_replacement_failure(replacement, path, false);
        return false;
    }
    return true;
}

// A file in memory for the dump, with the store's format bounds, whose image is kept when it
// closes.
hid_t create_image(hid_t access_list, kept_image& kept)
{
    const scoped_id access = scoped_plist(H5Pcopy(access_list));
    return access ? create_memory_file(access.get(), H5P_DEFAULT, &kept) : H5I_INVALID_HID;
}

// Closes the file in memory and writes its image into a new file that replaces whatever is at the
// path once it is whole, its disk space taken first: a full disk fails the dump before anything at
// the path changes. The image is taken once the library has closed the file (an image asked of
// an open file is not one HDF5 1.10 reads back).
bool write_out(scoped_id& image, const kept_image& kept, pembrix::file_replacement& replacement,
               const std::string& path, const bool& refused)
{
    const ssize_t size = H5Fflush(image.get(), H5F_SCOPE_LOCAL) < 0 ? -1 : H5Fget_file_image(image.get(), nullptr, 0);
    const herr_t closed = H5Fclose(image.release());
    if (size <= 0 || closed < 0 || !kept.data() || kept.size() < static_cast<std::size_t>(size))
    {
        store_log()->error("Error when copying data into the dump file \"{}\".", path);
        return false;
    }
    if (!replacement.write(kept.data(), size))
    {
        log_replacement_failure(replacement, path, true);
        return false;
    }
    reach_dump_stage(dump_stage::written_out, path);
    // What is at the path by now is checked again (a file or link put there meanwhile).
    if (!replacement.commit())
    {
        if (!refused)
            log_replacement_failure(replacement, path, true);
        return false;
    }
    return true;
}

} // namespace

bool dump_store(hid_t store, const std::string& path)
{
    auto log = store_log();
    if (!write_out_file(store))
    {
        log->error("Unable to flush the content of the store");
        return false;
    }
    const scoped_id links = scoped_plist(H5Pcreate(H5P_LINK_CREATE));
    if (!links)
    {
        log->error("Impossible to set the properties used to copy objects");
        return false;
    }
    const scoped_id copies = scoped_plist(H5Pcreate(H5P_OBJECT_COPY));
    if (!copies || H5Pset_copy_object(copies.get(), H5O_COPY_WITHOUT_ATTR_FLAG) < 0)
    {
        log->error("Impossible to set the properties used to copy objects");
        return false;
    }
    const scoped_id access = scoped_plist(H5Pcreate(H5P_FILE_ACCESS));
    if (access)
        H5Pset_libver_bounds(access.get(), libver_low, libver_high);
    const hid_t access_list = access ? access.get() : H5P_DEFAULT;
    // Set by the check the replacement runs: it said why it refused the file at the path.
    bool refused = false;
    pembrix::file_replacement replacement(path);
    if (!take_target(store, replacement, path, access_list, refused))
        return false;

    // The dump is made in memory, where HDF5 never meets a full disk (its copy of an object does
    // not survive a write that fails part-way), and written out whole.
    kept_image kept;
    scoped_id image = scoped_file(create_image(access_list, kept));
    if (!image)
    {
        log->error("Impossible to create or overwrite the path \"{}\".", path);
        return false;
    }
    store_copier copier(store, image.get(), links.get(), copies.get());
    if (!copier.copy_tree())
    {
        log->error("Error when copying data into the dump file \"{}\".", path);
        return false;
    }
    return copier.rebuild_reference_sets() && write_out(image, kept, replacement, path, refused);
}

} // namespace ostrana::details
