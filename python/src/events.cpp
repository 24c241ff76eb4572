// Events: one float32 set of ascending times (seconds) per context and label under
// "Format/Events", named context + label without underscores, with the attributes "Context",
// "Label", "Icons", "Subject", "Description" and "Type" written when the set is made
// ("ExplicitIcons" when qvtSetEventId sets the id).
#include "binding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using qvt::py_ref;
using qvt::swig_error;

// What the three editing functions dropped with the old storage say.
constexpr const char* not_implemented_text =
    "This function was not implemented because of a change in backend data storage. If you are actively "
    "using this function, please contact support.";

// These names are the storage format itself: append_event writes them, and the read and edit
// functions look the same attributes up again, so changing one makes the sets already stored look
// as if they lacked it.
constexpr const char* context_attribute = "Context";
constexpr const char* icons_attribute = "Icons";
constexpr const char* subject_attribute = "Subject";
constexpr const char* type_attribute = "Type";
// The name the C3D import gives an event without context and label.
constexpr const char* unnamed_event_set = "Event";

// Common way to the events group for listing, editing and clearing; qvtGetEventsValues is the
// exception and looks the group up from the root itself.
ostrana::data_group retrieve_events_group(ostrana::data_store& acquisition)
{
    return qvt::retrieve_group_path(acquisition.root(), qvt::layout::events_group);
}

// The set name of a joined context and label: underscores removed. A '/' would put the set
// into a sub-group and an empty name makes no set, so both follow the C3D import's rule.
std::string event_set_name(std::string name)
{
    // The order matters: underscores go first, so the one that then replaces a '/' survives.
    // "Left_Foot/Off" becomes "LeftFoot_Off", and "__" becomes empty and so "Event". Cleaning a
    // name a second time would drop that new underscore, which is why it happens in one place,
    // retrieve_event_set.
    std::erase(name, '_');
    std::replace(name.begin(), name.end(), '/', '_');
    return name.empty() ? unnamed_event_set : name;
}

// The order of the listed names becomes the order of the sets, and so of the dictionary entries
// and of the flat arrays built from them.
std::vector<ostrana::data_set> list_event_sets(const ostrana::data_group& events)
{
    std::vector<ostrana::data_set> sets;
    for (const auto& name : events.list_set_children_name())
        sets.push_back(events.retrieve_set(name));
    return sets;
}

// Finds a set by its uncleaned joined name. When it is absent, create decides: false throws with
// the name as the caller gave it, true makes an empty set. Names that clean to the same text share
// a set, so "Foot_Off" finds the one made for "FootOff".
ostrana::data_set retrieve_event_set(ostrana::data_group events, const std::string& name, bool create)
{
    const std::string cleaned = event_set_name(name);
    if (events.exists_set(cleaned))
        return events.retrieve_set(cleaned);
    if (!create)
        throw swig_error(qvt::runtime_error, "Event label '" + name + "' doesn't exist");
    // One dimension of length 0: the set starts without times and insert_event_time resizes it for
    // each one added.
    ostrana::data_set set =
        events.create_set(cleaned, ostrana::data_shape(std::vector<std::int64_t>{0}), ostrana::dt_float32);
    // Without the set the event would be lost while the call reports success.
    if (!set)
        throw swig_error(qvt::runtime_error, "Impossible to create the event set '" + cleaned + "'");
    return set;
}

// Inserts the time after every stored time not greater than it and rewrites the set. NaN times
// stay last: a number goes before them, so the set stays ascending after a NaN was appended.
void insert_event_time(ostrana::data_set set, float time)
{
    std::vector<float> times;
    set.read_values(times);
    // With {1.0, 2.5, NaN} stored, 2.5 stops at the NaN and gives {1.0, 2.5, 2.5, NaN}: equal
    // times are kept, not merged. A NaN matches nothing, because comparisons with it are false,
    // and goes to the end.
    const auto position = std::find_if(times.begin(), times.end(), [time](float stored) {
        return stored > time || (std::isnan(stored) && !std::isnan(time));
    });
    times.insert(position, time);
    const std::uint64_t length = times.size();
    // The set has to grow before the write, and its shape is asked for again afterwards so that
    // the selection covers the new length, the added time included.
    set.resize(&length, 1);
    set.select(set.shape(false), false).write_values(times);
}

// Chooses the "Type" text: a known id wins over the label, then the alias lists are tried, and
// otherwise the label stands for itself. A label from the foot strike list with an id the table
// lacks gets the table's entry 1. The table must therefore hold 1 and 2, as at() throws for a
// missing key.
std::string event_type(const std::string& label, int id)
{
    const auto& names = qvt::layout::event_type_names();
    if (const auto found = names.find(id); found != names.end())
        return found->second;
    const auto listed = [&label](const auto& aliases) {
        return std::find(aliases.begin(), aliases.end(), label) != aliases.end();
    };
    if (listed(qvt::layout::foot_strike_aliases()))
        return names.at(1);
    if (listed(qvt::layout::foot_off_aliases()))
        return names.at(2);
    return label;
}

// Adds one time to the set of its context and label, making the set if needed. Attributes are
// written only where they are absent, so a later event in the same set does not change the
// context, subject, id or type recorded by the first; just an empty description is filled in.
void append_event(ostrana::data_store acquisition, const std::string& label, double time, const std::string& context,
                  const std::string& subject, const std::string& description, int id)
{
    // Refused before the set is made: a file keeps neither.
    const float stored_time = qvt::checked_event_time(time);
    qvt::check_event_id(id);
    // Context and label are joined without a separator: "Left" and "Foot Off" give "LeftFoot Off".
    // Any other split of the same text leads to the same set.
    ostrana::data_set set = retrieve_event_set(retrieve_events_group(acquisition), context + label, true);
    if (!set.exists_attribute(context_attribute))
        qvt::create_scalar_attribute(set, context_attribute, context);
    // The label as given, which an export writes: the set's name has lost its underscores.
    if (!set.exists_attribute(qvt::layout::label))
        qvt::create_scalar_attribute(set, qvt::layout::label, label);
    if (!set.exists_attribute(icons_attribute))
    {
        ostrana::data_attribute icons =
            set.create_attribute(icons_attribute, ostrana::data_shape(std::vector<std::int64_t>{1}), ostrana::dt_int32);
        // The id -1, which the shorter overloads pass, is stored as 0; an id of 2 is stored as 2.
        // event_type below still receives the id as passed.
        if (icons)
            icons.write_values(std::vector<std::int32_t>{id == -1 ? 0 : id});
    }
    if (!set.exists_attribute(subject_attribute))
        qvt::create_scalar_attribute(set, subject_attribute, subject);
    if (!set.exists_attribute(qvt::layout::description))
        qvt::create_scalar_attribute(set, qvt::layout::description, description);
    else if (qvt::read_scalar<std::string>(set, qvt::layout::description).empty())
        qvt::write_scalar(set, qvt::layout::description, description);
    if (!set.exists_attribute(type_attribute))
        qvt::create_scalar_attribute(set, type_attribute, event_type(label, id));
    // The time goes in last, so an exception in any step above leaves the stored times as they
    // were.
    insert_event_time(set, stored_time);
}

// Builds the info dictionary, with "subject" and "units" as inner dictionaries. A set without the
// "Subject" attribute makes add_attribute_to_dict throw, and then no dictionary is returned.
py_ref events_info_dict(const std::vector<ostrana::data_set>& sets)
{
    py_ref subjects = qvt::checked(PyDict_New());
    for (const auto& set : sets)
        qvt::add_attribute_to_dict(subjects.get(), qvt::channel_name(set), set, subject_attribute);
    py_ref units = qvt::channel_units_dict("EVENTS", sets);
    py_ref info = qvt::checked(PyDict_New());
    qvt::set_dict_item(info.get(), "subject", subjects.get());
    qvt::set_dict_item(info.get(), "units", units.get());
    return info;
}

// The memory of the new array is not initialised, so the caller must fill every element before
// handing it out.
py_ref new_vector(std::int64_t length, int type_number)
{
    npy_intp dims[1] = {static_cast<npy_intp>(length)};
    return qvt::checked(PyArray_SimpleNew(1, dims, type_number));
}

// Flattens all sets into four parallel sequences with one entry per stored time. Sets of 2 and 3
// times give length 5: k runs over 0 and 1 for the first set and 2 to 4 for the second, while each
// set's name and description are repeated for each of its times.
void events_values(const std::vector<ostrana::data_set>& sets, PyObject*& times_out, PyObject*& labels_out,
                   PyObject*& descriptions_out, PyObject*& values_out)
{
    std::int64_t count = 0;
    for (const auto& set : sets)
        count += set.shape(false).num_elements();
    py_ref times = new_vector(count, NPY_FLOAT64);
    py_ref values = new_vector(count, NPY_INT);
    // A new list holds null items until they are set, so the loop below must reach every index
    // before the list leaves this function.
    py_ref labels = qvt::checked(PyList_New(static_cast<Py_ssize_t>(count)));
    py_ref descriptions = qvt::checked(PyList_New(static_cast<Py_ssize_t>(count)));
    auto* time_data = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(times.get())));
    // The int pointer matches NPY_INT, the C int; the array's type number and this cast have to
    // change together.
    auto* value_data = static_cast<int*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(values.get())));
    Py_ssize_t k = 0;
    for (const auto& set : sets)
    {
        const auto length = static_cast<std::size_t>(set.shape(false).num_elements());
        // A failed read leaves zeros (the store logs it) rather than uninitialised values.
        std::vector<float> stored(length, 0.0F);
        std::vector<std::int32_t> truncated(length, 0);
        set.read_values(stored);
        // The same times are read a second time into 32-bit integers, which leaves the conversion
        // from float32 to the store.
        set.read_values(truncated);
        // A read may change the vector's length. Both are brought back to the length the loop
        // indexes, with zeros in any gap.
        stored.resize(length, 0.0F);
        truncated.resize(length, 0);
        const std::string name = qvt::channel_name(set);
        const std::string description = qvt::read_scalar<std::string>(set, qvt::layout::description);
        for (std::size_t j = 0; j < length; ++j, ++k)
        {
            time_data[k] = static_cast<double>(stored[j]);
            value_data[k] = truncated[j];
            // PyList_SET_ITEM takes over the reference, hence release(); keeping it in the py_ref
            // as well would drop it twice.
            PyList_SET_ITEM(labels.get(), k, qvt::str_from_utf8(name).release());
            PyList_SET_ITEM(descriptions.get(), k, qvt::str_from_utf8(description).release());
        }
    }
    // The outputs are assigned only after everything that can throw. On an earlier exception the
    // py_ref objects free the arrays and lists, and the caller's pointers stay untouched.
    times_out = times.release();
    labels_out = labels.release();
    descriptions_out = descriptions.release();
    values_out = values.release();
}

} // namespace

// Gives one dictionary entry per set, keyed by channel name. A set with a single time yields a
// Python float, while one with two times yields a float32 array of shape (2,). Both outputs are
// assigned once both dictionaries are complete.
void qvtGetEvents(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    const std::vector<ostrana::data_set> sets = list_event_sets(retrieve_events_group(acquisition));
    py_ref times = qvt::checked(PyDict_New());
    for (const auto& set : sets)
        qvt::set_dict_item(times.get(), qvt::channel_name(set), qvt::set_to_python(set, true, false).get());
    py_ref information = events_info_dict(sets);
    values = times.release();
    info = information.release();
}

// Counts times, not sets: two sets holding 2 and 3 times give 5.0.
double qvtGetEventNumber(ostrana::data_store acquisition)
{
    std::int64_t count = 0;
    for (const auto& set : list_event_sets(retrieve_events_group(acquisition)))
        count += set.shape(false).num_elements();
    return static_cast<double>(count);
}

void qvtGetEventsValues(PyObject*& times, PyObject*& labels, PyObject*& descriptions, PyObject*& values,
                        ostrana::data_store acquisition)
{
    const ostrana::data_group root = acquisition.root();
    std::vector<ostrana::data_set> sets;
    // Without the events group the list of sets stays empty, and the caller receives arrays and
    // lists of length 0 instead of an error.
    if (root.exists_group(qvt::layout::events_group))
        sets = list_event_sets(root.retrieve_group(qvt::layout::events_group));
    events_values(sets, times, labels, descriptions, values);
}

// The shorter overloads only fill in defaults, an empty subject or description and the id -1, and
// end in the overload that takes an id.
void qvtAppendEvent(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                    double const& time, std::string const& context)
{
    qvtAppendEvent(values, info, std::move(acquisition), label, time, context, std::string(), std::string(), -1);
}

void qvtAppendEvent(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                    double const& time, std::string const& context, std::string const& subject)
{
    qvtAppendEvent(values, info, std::move(acquisition), label, time, context, subject, std::string(), -1);
}

void qvtAppendEvent(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                    double const& time, std::string const& context, std::string const& subject,
                    std::string const& description)
{
    qvtAppendEvent(values, info, std::move(acquisition), label, time, context, subject, description, -1);
}

void qvtAppendEvent(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                    double const& time, std::string const& context, std::string const& subject,
                    std::string const& description, int id)
{
    // The store is used twice, so it is not moved here. The dictionaries are read back after the
    // append and so include the new time at its sorted place; if the append throws, they are not
    // set.
    append_event(acquisition, label, time, context, subject, description, id);
    qvtGetEvents(values, info, acquisition);
}

// Deletes the sets together with their attributes; the group itself stays.
void qvtClearEvents(ostrana::data_store acquisition)
{
    ostrana::data_group events = retrieve_events_group(acquisition);
    for (const auto& name : events.list_set_children_name())
        events.delete_set(name);
}

void qvtSetEventDescription(PyObject*& values, PyObject*& info, ostrana::data_store acquisition,
                            std::string const& label, std::string const& description)
{
    // No context is passed separately, so label must be the joined name, such as "LeftFoot Off".
    // An unknown name throws and never makes a set.
    ostrana::data_set set = retrieve_event_set(retrieve_events_group(acquisition), label, false);
    // A set without a scalar description (one not made here) gets one rather than keeping none.
    if (!set.exists_attribute(qvt::layout::description) || !qvt::write_scalar(set, qvt::layout::description, description))
        qvt::create_scalar_attribute(set, qvt::layout::description, description);
    qvtGetEvents(values, info, acquisition);
}

void qvtSetEventId(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label,
                   int id)
{
    // The id is checked before the set is looked up, so a refused id leaves the store unchanged.
    qvt::check_event_id(id);
    ostrana::data_set set = retrieve_event_set(retrieve_events_group(acquisition), label, false);
    if (!set.exists_attribute(icons_attribute))
        throw swig_error(qvt::runtime_error, "Event label '" + label + "' has no id to change: its set '" +
                                                 set.name() + "' has no \"Icons\" attribute");
    ostrana::data_attribute icons = set.retrieve_attribute(icons_attribute);
    // Each element gets the id, so an attribute of 3 elements receives {id, id, id}: the store
    // refuses a write with another element count. The lower bound of 0 keeps a negative count from
    // turning into a huge size in the cast.
    const std::int64_t count = std::max<std::int64_t>(icons.shape().num_elements(), 0);
    icons.write_values(std::vector<std::int32_t>(static_cast<std::size_t>(count), id));
    // A write keeps the id as set: 0 would otherwise read as "none".
    qvt::write_or_create_scalar(set, qvt::layout::explicit_icons, std::int32_t{1});
    qvtGetEvents(values, info, acquisition);
}

// This function and the two after it throw whatever they are given, reading no argument and
// leaving both outputs unset.
void qvtSetEventLabel(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    throw swig_error(qvt::runtime_error, not_implemented_text);
}

void qvtSetEventSubject(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    throw swig_error(qvt::runtime_error, not_implemented_text);
}

void qvtSetEventTime(PyObject*&, PyObject*&, ostrana::data_store, int, float)
{
    throw swig_error(qvt::runtime_error, not_implemented_text);
}
