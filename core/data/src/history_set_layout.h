// What a history storage checks of a set it finds in a store before writing into it: another
// program may have made it, and HDF5 writes into a layout it was not made for by hanging, by
// cutting values or by dropping members.
#pragma once

#include "history_hdf5_record.h"

#include <hdf5.h>

#include <string>

namespace ostrana::details {

struct history_set_layout
{
    // Why the storage cannot write into the set; empty when it can.
    std::string problem;
    // The character set of the stored texts, which writes and reads use in memory too: HDF5
    // converts no text between ASCII and UTF-8.
    H5T_cset_t cset = H5T_CSET_UTF8;
    // Of the numbers of the records, which are written and read in it.
    record_number_signs signs;
};

// A one-dimensional set of variable-length texts (name: for the messages).
history_set_layout check_text_history_set(hid_t set, const char* name);
// A one-dimensional set of history records: exactly the nine members of the record, by name, each
// of a type that holds its field unchanged.
history_set_layout check_record_history_set(hid_t set, const char* name);

} // namespace ostrana::details
