// Attributes over HDF5: creation that replaces, lookup, copy by value (also across files),
// untyped transfer and the release of texts the library allocated.
#include "attribute_backend.h"

#include "float32_rounding.h"
#include "hdf5_compat.h"
#include "hdf5_object.h"
#include "hdf5_scoped.h"
#include "store_log.h"
#include "stored_names.h"
#include "type_mapping.h"

#include <ostrana/data_converter.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ostrana::details {

std::string attribute_name(hid_t attribute)
{
    const ssize_t length = H5Aget_name(attribute, 0, nullptr);
    if (length < 1)
        return {};
    std::string name(static_cast<std::size_t>(length), '\0');
    if (H5Aget_name(attribute, name.size() + 1, name.data()) < 0)
        return {};
    return name;
}

data_shape attribute_shape(hid_t attribute)
{
    if (attribute == H5I_INVALID_HID)
        return data_shape(true);
    const scoped_id space = scoped_space(H5Aget_space(attribute));
    return data_converter_data_shape(space.get());
}

data_type attribute_type(hid_t attribute)
{
    if (attribute == H5I_INVALID_HID)
        return dt_invalid;
    const scoped_id type = scoped_type(H5Aget_type(attribute));
    return data_converter_data_type(type.get());
}

namespace {

// The dataspace of the scalar attributes a thread makes, most of them, kept from one to the next.
thread_local kept_id scalar_space;

} // namespace

hid_t create_attribute_at(hid_t object, const std::string& name, const data_shape& shape, data_type type)
{
    auto log = store_log();
    // A name the file cannot hold is refused before an attribute of it is made or replaced.
    if (const std::string fault = attribute_name_fault(name); !fault.empty())
    {
        log->error("Unable to create the attribute '{}': {}", quoted_name(name), fault);
        return H5I_INVALID_HID;
    }
    const hid_t datatype = data_converter_hdf5_type(type);
    const bool scalar = !shape.is_partial() && shape.num_dimensions() == 0;
    const scoped_id made_space = scoped_space(scalar ? H5I_INVALID_HID : data_converter_hdf5_space(shape));
    const hid_t space = scalar ? scalar_space.get([&] { return data_converter_hdf5_space(shape); }) : made_space.get();
    // Checked before an existing attribute is removed, so that a refused replacement keeps it.
    if (datatype < 0 || space < 0)
    {
        log->error("Invalid type or shape to create the attribute '{}'", name);
        return H5I_INVALID_HID;
    }
    {
        // Most attributes are new: the library's own check for one of that name then suffices, and
        // an existing one, which makes the creation fail, is replaced below.
        const silenced_errors probe;
        const hid_t attribute = H5Acreate2(object, name.c_str(), datatype, space, H5P_DEFAULT, H5P_DEFAULT);
        if (attribute >= 0)
            return attribute;
    }
    if (H5Aexists_by_name(object, ".", name.c_str(), H5P_DEFAULT) != 0 && H5Adelete(object, name.c_str()) < 0)
    {
        log->error("Attribute '{}' already exists but it is not possible to delete it", name);
        return H5I_INVALID_HID;
    }
    const hid_t attribute = H5Acreate2(object, name.c_str(), datatype, space, H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0)
        log->error("Unable to create the attribute '{}'", name);
    return attribute < 0 ? H5I_INVALID_HID : attribute;
}

hid_t retrieve_attribute_at(hid_t object, const std::string& name)
{
    hid_t attribute = H5I_INVALID_HID;
    {
        // Opening looks the name up once; a missing attribute is told below, not by the library.
        const silenced_errors probe;
        attribute = H5Aopen(object, name.c_str(), H5P_DEFAULT);
    }
    if (attribute < 0)
    {
        store_log()->error("Unable to retrieve the attribute '{}'", name);
        return H5I_INVALID_HID;
    }
    return attribute;
}

bool exists_attribute_at(hid_t object, const std::string& name)
{
    return H5Aexists(object, name.c_str()) > 0;
}

bool exists_attribute_at(hid_t location, const std::string& object, const std::string& name)
{
    return H5Aexists_by_name(location, object.c_str(), name.c_str(), H5P_DEFAULT) > 0;
}

void delete_attribute_at(hid_t object, const std::string& name)
{
    if (H5Adelete(object, name.c_str()) < 0)
        store_log()->error("Unable to delete the attribute '{}'", name);
}

namespace {

// Moves the source's value into the new attribute in the source's own datatype (type and space
// are the source's).
void copy_attribute_value(hid_t source, hid_t target, hid_t type, hid_t space, const std::string& name)
{
    auto log = store_log();
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    const std::size_t element_size = H5Tget_size(type);
    // Sized by what a read in this datatype delivers (texts arrive as pointers), which may
    // differ from what the file stores.
    const std::size_t size = count > 0 ? static_cast<std::size_t>(count) * element_size : 0;
    if (size == 0)
        return;
    std::vector<std::uint8_t> buffer(size, 0);
    if (H5Aread(source, type, buffer.data()) < 0)
    {
        log->error("Unable to read the source attribute '{}' during copy operation", name);
        return;
    }
    if (H5Awrite(target, type, buffer.data()) < 0)
        log->error("Unable to write the source attribute '{}' during copy operation", name);
    if (H5Tis_variable_str(type) > 0 || H5Tdetect_class(type, H5T_VLEN) > 0)
        reclaim_variable_length(type, space, H5P_DEFAULT, buffer.data());
}

} // namespace

void copy_attribute_to(hid_t destination, hid_t source)
{
    auto log = store_log();
    const std::string name = attribute_name(source);
    if (name.empty())
    {
        log->error("Trying to copy invalid attribute");
        return;
    }
    if (H5Aexists(destination, name.c_str()) > 0)
    {
        if (same_object_id(destination, source))
        {
            log->error("Trying to do a self copy of the attribute '{}'", name);
            return;
        }
        if (H5Adelete(destination, name.c_str()) < 0)
        {
            log->error("Unable to delete the attribute '{}'", name);
            return;
        }
    }
    const scoped_id type = scoped_type(H5Aget_type(source));
    const scoped_id space = scoped_space(H5Aget_space(source));
    const scoped_id target =
        scoped_attribute(H5Acreate2(destination, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
    if (!target)
    {
        log->error("Unable to copy the attribute '{}'", name);
        return;
    }
    copy_attribute_value(source, target.get(), type.get(), space.get(), name);
}

namespace {

herr_t append_attribute_name(hid_t, const char* name, const H5A_info_t*, void* data)
{
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
}

// Copies one attribute of the walked object onto the object whose identifier the walk
// carries; a failed copy is logged and the walk goes on.
herr_t copy_one_attribute(hid_t source, const char* name, const H5A_info_t*, void* data)
{
    const hid_t destination = *static_cast<const hid_t*>(data);
    data_attribute_pimpl attribute;
    attribute.ids[object_key] = H5Aopen(source, name, H5P_DEFAULT);
    copy_attribute_to(destination, object_id(attribute));
    return 0;
}

} // namespace

std::vector<std::string> list_attribute_names(hid_t object)
{
    std::vector<std::string> names;
    hsize_t position = 0;
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_NATIVE, &position, append_attribute_name, &names);
    return names;
}

bool copy_all_attributes(hid_t source, hid_t destination)
{
    hsize_t position = 0;
    return H5Aiterate2(source, H5_INDEX_NAME, H5_ITER_NATIVE, &position, copy_one_attribute, &destination) >= 0;
}

namespace {

// An attribute's transfer takes no property list: float64 values narrowed to float32 are
// rounded here, through a buffer of the attribute's own element type.
bool narrows(hid_t attribute, data_type type, bool writing)
{
    return narrows_to_float32(attribute_type(attribute), type, writing);
}

std::size_t value_count(hid_t attribute)
{
    const scoped_id space = scoped_space(H5Aget_space(attribute));
    const hssize_t count = space ? H5Sget_simple_extent_npoints(space.get()) : 0;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

herr_t read_rounded(hid_t attribute, hid_t, void* out)
{
    std::vector<double> values(value_count(attribute));
    const herr_t status = H5Aread(attribute, H5T_NATIVE_DOUBLE, values.data());
    if (status >= 0)
        std::transform(values.begin(), values.end(), static_cast<float*>(out), nearest_float32);
    return status;
}

herr_t write_rounded(hid_t attribute, hid_t, const void* in)
{
    const auto* values = static_cast<const double*>(in);
    std::vector<float> rounded(value_count(attribute));
    std::transform(values, values + rounded.size(), rounded.begin(), nearest_float32);
    return H5Awrite(attribute, H5T_NATIVE_FLOAT, rounded.data());
}

// H5Aread or H5Awrite of the whole value in the element type's memory datatype.
template <typename Buffer>
bool transfer_attribute_value(hid_t attribute, Buffer buffer, data_type type,
                              herr_t (*transfer)(hid_t, hid_t, Buffer), const char* failure)
{
    const bool done = transfer(attribute, data_converter_hdf5_type(type), buffer) >= 0;
    if (!done)
        store_log()->error(fmt::runtime(failure), attribute_name(attribute));
    return done;
}

} // namespace

bool read_attribute_value(hid_t attribute, void* out, data_type type)
{
    return transfer_attribute_value(attribute, out, type, narrows(attribute, type, false) ? read_rounded : H5Aread,
                                    "Unable to read the content of the attribute '{}'");
}

bool write_attribute_value(hid_t attribute, const void* in, data_type type)
{
    return transfer_attribute_value(attribute, in, type, narrows(attribute, type, true) ? write_rounded : H5Awrite,
                                    "Unable to write the content of the attribute '{}'");
}

void read_text_attribute(hid_t attribute, std::string& text)
{
    const data_shape shape = attribute_shape(attribute);
    const std::int64_t count = shape.num_elements();
    if (count == 0)
        return;
    // The buffer below holds one text: anything else than one string would overrun it.
    if (attribute != H5I_INVALID_HID && (count != 1 || attribute_type(attribute) != dt_string))
    {
        store_log()->error("Invalid value to read the content of an attribute");
        return;
    }
    char* value = nullptr;
    if (!read_attribute_value(attribute, &value, dt_string))
    {
        store_log()->error("Invalid value to read the content of an attribute");
        return;
    }
    if (value)
    {
        text = value;
        data_converter_string_clean_buffer(shape, &value);
    }
}

} // namespace ostrana::details

namespace ostrana {

void data_converter_string_clean_buffer(const data_shape& shape, void* buffer)
{
    using namespace details;
    const hid_t type = string_datatype();
    const scoped_id space = scoped_space(data_converter_hdf5_space(shape));
    if (type < 0 || !space)
    {
        store_log()->error("Invalid type or shape to reclaim a memory buffer");
        return;
    }
    if (reclaim_variable_length(type, space.get(), H5P_DEFAULT, buffer) < 0)
        store_log()->error("Unexpected error when reclaiming a memory buffer");
}

} // namespace ostrana
