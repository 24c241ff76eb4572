// Ties between the selected sets whose stored values overlap.
#include "storage_ties.h"

#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace ostrana::signal {
namespace {

// Parts of the records, joined as overlaps are found.
class partition
{
public:
    explicit partition(std::size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }

    std::size_t find(std::size_t i)
    {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }

    void join(std::size_t a, std::size_t b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

bool holds_nothing(const storage_block& block)
{
    return std::find(block.counts.begin(), block.counts.end(), 0u) != block.counts.end();
}

// Blocks of one stored set overlap when they overlap in every dimension; blocks that disagree on
// the set's rank are taken to overlap.
bool overlap(const storage_block& a, const storage_block& b)
{
    if (a.offsets.size() != b.offsets.size())
        return true;
    for (std::size_t d = 0; d < a.offsets.size(); ++d)
        if (a.offsets[d] >= b.offsets[d] + b.counts[d] || b.offsets[d] >= a.offsets[d] + a.counts[d])
            return false;
    return true;
}

struct placed_block
{
    std::size_t record;
    const storage_block* block;
};

// The dimension along which the blocks start at the most different places: sweeping along it
// leaves the fewest blocks to compare with each other.
std::size_t sweep_dimension(const std::vector<placed_block>& blocks)
{
    std::size_t rank = blocks.front().block->offsets.size();
    for (const placed_block& placed : blocks)
        rank = std::min(rank, placed.block->offsets.size());
    std::size_t best = 0;
    std::size_t most = 0;
    std::vector<std::uint64_t> starts;
    for (std::size_t d = 0; d < rank; ++d)
    {
        starts.clear();
        for (const placed_block& placed : blocks)
            starts.push_back(placed.block->offsets[d]);
        std::sort(starts.begin(), starts.end());
        const auto distinct = static_cast<std::size_t>(std::unique(starts.begin(), starts.end()) - starts.begin());
        if (distinct > most)
        {
            most = distinct;
            best = d;
        }
    }
    return best;
}

// Joins the records whose blocks of one stored set overlap: the blocks in order of their start
// along one dimension, each compared with those still open there.
void join_overlaps(std::vector<placed_block>& blocks, partition& parts)
{
    const bool one_record = std::all_of(blocks.begin(), blocks.end(),
                                        [&](const placed_block& placed) { return placed.record == blocks.front().record; });
    if (one_record)
        return;
    const std::size_t d = sweep_dimension(blocks);
    const auto start = [d](const placed_block& placed) {
        return placed.block->offsets.size() > d ? placed.block->offsets[d] : 0;
    };
    const auto end = [d](const placed_block& placed) {
        return placed.block->offsets.size() > d ? placed.block->offsets[d] + placed.block->counts[d]
                                                : std::uint64_t(-1);
    };
    std::sort(blocks.begin(), blocks.end(),
              [&](const placed_block& a, const placed_block& b) { return start(a) < start(b); });
    std::vector<placed_block> open;
    for (const placed_block& placed : blocks)
    {
        std::erase_if(open, [&](const placed_block& earlier) { return end(earlier) <= start(placed); });
        for (const placed_block& earlier : open)
            if (parts.find(earlier.record) != parts.find(placed.record) && overlap(*earlier.block, *placed.block))
                parts.join(earlier.record, placed.record);
        open.push_back(placed);
    }
}

} // namespace

bool parse_storage_blocks(std::span<const std::uint64_t> values, std::vector<storage_block>& blocks)
{
    blocks.clear();
    std::size_t at = 0;
    while (at < values.size())
    {
        if (values.size() - at < 3)
            return false;
        storage_block block;
        block.key[0] = values[at];
        block.key[1] = values[at + 1];
        const std::uint64_t rank = values[at + 2];
        at += 3;
        if (rank > (values.size() - at) / 2)
            return false;
        const auto r = static_cast<std::size_t>(rank);
        block.offsets.assign(values.begin() + static_cast<std::ptrdiff_t>(at),
                             values.begin() + static_cast<std::ptrdiff_t>(at + r));
        block.counts.assign(values.begin() + static_cast<std::ptrdiff_t>(at + r),
                            values.begin() + static_cast<std::ptrdiff_t>(at + 2 * r));
        at += 2 * r;
        blocks.push_back(std::move(block));
    }
    return true;
}

std::vector<std::size_t> storage_parts(const std::vector<set_record>& records,
                                       const std::vector<const std::vector<storage_block>*>& blocks)
{
    partition parts(records.size());
    // A set of references whose values are not known is tied to every record of its element
    // type, and so is a set of values not known of a type that some set of references holds.
    std::map<std::uint8_t, std::size_t> first_of_type;
    std::vector<bool> referred(256, false);
    for (std::size_t r = 0; r < records.size(); ++r)
    {
        first_of_type.try_emplace(records[r].element_type(), r);
        if (records[r].holds_references())
            referred[records[r].element_type()] = true;
    }
    std::vector<bool> unknown_type(256, false);
    for (std::size_t r = 0; r < records.size(); ++r)
        if (const std::uint8_t code = records[r].element_type();
            blocks[r] == nullptr && (records[r].holds_references() || referred[code]))
            unknown_type[code] = true;
    for (std::size_t r = 0; r < records.size(); ++r)
        if (const std::uint8_t code = records[r].element_type(); unknown_type[code])
            parts.join(first_of_type.at(code), r);

    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<placed_block>> by_set;
    for (std::size_t r = 0; r < records.size(); ++r)
        if (blocks[r] != nullptr)
            for (const storage_block& block : *blocks[r])
                if (!holds_nothing(block))
                    by_set[{block.key[0], block.key[1]}].push_back({r, &block});
    for (auto& entry : by_set)
        join_overlaps(entry.second, parts);

    std::vector<std::size_t> result(records.size());
    for (std::size_t r = 0; r < records.size(); ++r)
        result[r] = parts.find(r);
    return result;
}

void tie_shared_storage(std::vector<set_record>& records, const engine_tables& tables)
{
    for (set_record& record : records)
        record.tie = 0;
    if (std::none_of(records.begin(), records.end(), [](const set_record& record) { return record.holds_references(); }))
        return;
    std::vector<std::vector<storage_block>> lists(records.size());
    std::vector<const std::vector<storage_block>*> known(records.size(), nullptr);
    if (tables.storage != nullptr)
    {
        // A set of references holds values of its own element type only: the sets of values of
        // the other types share nothing with it, and are not asked about.
        std::vector<bool> referred(256, false);
        for (const set_record& record : records)
            if (record.holds_references())
                referred[record.element_type()] = true;
        for (std::size_t r = 0; r < records.size(); ++r)
        {
            if (!records[r].holds_references() && !referred[records[r].element_type()])
            {
                known[r] = &lists[r];
                continue;
            }
            plugins::owned_array values;
            tables.storage->storage_blocks(values.get(), records[r].set);
            if (values->num_dimensions == 1 && parse_storage_blocks(values.values<std::uint64_t>(), lists[r]))
                known[r] = &lists[r];
        }
    }
    const std::vector<std::size_t> parts = storage_parts(records, known);
    std::vector<std::size_t> sizes(records.size(), 0);
    for (std::size_t part : parts)
        ++sizes[part];
    for (std::size_t r = 0; r < records.size(); ++r)
        if (sizes[parts[r]] > 1)
            records[r].tie = static_cast<std::uint32_t>(parts[r] + 1);
}

} // namespace ostrana::signal
