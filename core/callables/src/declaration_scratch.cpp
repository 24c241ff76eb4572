// One scratch store per pipeline build, for the declarations of its callable steps.
#include "declaration_scratch.h"

#include <ostrana/data_store.h>

namespace ostrana {

namespace {

thread_local declaration_scratch* current_scratch = nullptr;

} // namespace

declaration_scratch::declaration_scratch() : outer_(current_scratch)
{
    current_scratch = this;
}

declaration_scratch::~declaration_scratch()
{
    current_scratch = outer_;
}

data_group declaration_group()
{
    // The root group keeps its in-memory file alive after the store handle is gone.
    if (!current_scratch)
        return data_store().root();
    if (!current_scratch->root_)
        current_scratch->root_ = data_store().root();
    return current_scratch->root_;
}

} // namespace ostrana
