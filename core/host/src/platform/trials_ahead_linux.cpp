// Linux: trials ahead made one after another in one probe (platform/library_probe.h), which
// saves starting a process for each file; the probe starts at once and its outcomes are read
// when the first load asks for one of them.
#include "platform/trials_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

namespace ostrana::platform {

namespace {

constexpr std::size_t files_ahead_limit = 256;

// What a trial ahead is kept under.
struct trial_key
{
    std::string path;
    file_stamp stamp;
    std::vector<std::string> load_first;

    bool operator==(const trial_key&) const = default;
};

// The trials of one trials_ahead, with their files held open until they have ended.
struct trial_batch
{
    const trials_ahead* owner;
    // A process forked meanwhile inherits the batch but not its probe (whose report line it
    // shares): it leaves the batch alone.
    pid_t process = ::getpid();
    std::vector<trial_key> keys;
    std::vector<std::unique_ptr<library_candidate>> candidates;
    std::unique_ptr<trial_run> run;
    std::vector<bool> taken;
    // Held while the outcomes are read; they are read once.
    std::mutex finishing;
};

// Lives until the process ends, for loads made by static objects at exit.
struct kept_batches
{
    std::mutex mutex;
    std::list<std::shared_ptr<trial_batch>> batches;
};

kept_batches& kept()
{
    static kept_batches* const batches = new kept_batches;
    return *batches;
}

bool is_kept(const trial_key& key)
{
    const std::lock_guard lock(kept().mutex);
    return std::any_of(kept().batches.begin(), kept().batches.end(), [&](const auto& batch) {
        return batch->process == ::getpid() &&
               std::find(batch->keys.begin(), batch->keys.end(), key) != batch->keys.end();
    });
}

// Drops the trials owner made.
void drop(const trials_ahead* owner)
{
    const std::lock_guard lock(kept().mutex);
    kept().batches.remove_if([&](const auto& batch) { return batch->owner == owner; });
}

} // namespace

trials_ahead::trials_ahead(const std::vector<std::string>& paths)
{
    auto batch = std::make_shared<trial_batch>();
    batch->owner = this;
    std::vector<trial_subject> subjects;
    for (const std::string& path : paths)
    {
        // Each file is held open until its trial has ended: a folder of more files than this
        // leaves the others to their loads, within the process's descriptors.
        if (subjects.size() == files_ahead_limit)
            break;
        auto candidate = std::make_unique<library_candidate>(path);
        // Refused files, files where /proc is missing (tried by path at their load) and files
        // tried ahead already are left to their loads.
        if (!candidate->refusal().empty() || !candidate->by_name() || !candidate->file().stamp())
            continue;
        trial_key key {path, *candidate->file().stamp(), candidate->load_first()};
        if (is_kept(key))
            continue;
        subjects.push_back(candidate->subject());
        batch->keys.push_back(std::move(key));
        batch->candidates.push_back(std::move(candidate));
    }
    if (subjects.empty())
        return;
    batch->taken.assign(subjects.size(), false);
    batch->run = std::make_unique<trial_run>(std::move(subjects));
    const std::lock_guard lock(kept().mutex);
    kept().batches.push_back(std::move(batch));
}

trials_ahead::~trials_ahead()
{
    drop(this);
}

std::optional<trial_outcome> take_trial_ahead(const std::string& path, const library_candidate& candidate)
{
    const std::optional<file_stamp>& stamp = candidate.file().stamp();
    if (!stamp)
        return std::nullopt;
    const trial_key key {path, *stamp, candidate.load_first()};
    std::shared_ptr<trial_batch> batch;
    std::size_t index = 0;
    {
        const std::lock_guard lock(kept().mutex);
        for (const auto& kept_batch : kept().batches)
        {
            if (kept_batch->process != ::getpid())
                continue;
            const auto found = std::find(kept_batch->keys.begin(), kept_batch->keys.end(), key);
            if (found != kept_batch->keys.end())
            {
                batch = kept_batch;
                index = static_cast<std::size_t>(found - kept_batch->keys.begin());
                break;
            }
        }
    }
    if (!batch)
        return std::nullopt;
    const std::lock_guard lock(batch->finishing);
    const std::vector<trial_outcome>& outcomes = batch->run->finish();
    // The files tried are the files the loads open; the batch's copies may go.
    batch->candidates.clear();
    if (batch->taken[index])
        return std::nullopt;
    batch->taken[index] = true;
    return outcomes[index];
}

} // namespace ostrana::platform
