// The group that callable units declare their properties against while a pipeline is built.
// Declaring touches no data, but a call context needs a group; making an in-memory store for it
// costs more than everything else a step's loading does, so one store serves a whole build.
#pragma once

#include <ostrana/data_group.h>

namespace ostrana {

// While one lives, declaration_group on the same thread answers the root of one in-memory store,
// made on first use and released with the scope. Scopes nest: the innermost one serves.
class declaration_scratch
{
public:
    declaration_scratch();
    declaration_scratch(const declaration_scratch&) = delete;
    declaration_scratch& operator=(const declaration_scratch&) = delete;
    ~declaration_scratch();

private:
    friend data_group declaration_group();

    declaration_scratch* outer_;
    data_group root_;
};

// The current scope's group; without a scope, the root of a store made for the caller alone.
data_group declaration_group();

} // namespace ostrana
