// Linux: trials ahead made one after another in one probe (platform/library_probe.h), which
// saves starting a process for each file; the probe starts at once and its outcomes are read
// when the first load asks for one of them.
#include "platform/trials_ahead.h"
#include "platform/library_file.h"
#include "platform/library_names.h"

#include <unistd.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

namespace ostrana::platform {

namespace {

// A folder of more files than this leaves the others to their loads.
constexpr std::size_t files_ahead_limit = 256;

// What a trial ahead is kept under: the name of the file (library_names.h) and the file the checks
// found there.
using trial_key = trial_subject;

// The trials of one trials_ahead.
struct trial_batch
{
    const trials_ahead* owner;
    // A process forked meanwhile inherits the batch but not its probe (whose report line it
    // shares): it leaves the batch alone.
    pid_t process = ::getpid();
    std::vector<trial_key> keys;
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

// The batch of this process that holds key, and the key's place in it.
std::shared_ptr<trial_batch> batch_of(const trial_key& key, std::size_t& index)
{
    const std::lock_guard lock(kept().mutex);
    for (const auto& batch : kept().batches)
    {
        if (batch->process != ::getpid())
            continue;
        const auto found = std::find(batch->keys.begin(), batch->keys.end(), key);
        if (found != batch->keys.end())
        {
            index = static_cast<std::size_t>(found - batch->keys.begin());
            return batch;
        }
    }
    return nullptr;
}

} // namespace

trials_ahead::trials_ahead(const std::vector<std::string>& paths)
{
    auto batch = std::make_shared<trial_batch>();
    batch->owner = this;
    for (const std::string& path : paths)
    {
        if (batch->keys.size() == files_ahead_limit)
            break;
        // Refused files, and files tried ahead already, are left to their loads.
        const std::string name = name_at_call(path);
        std::string why;
        const std::optional<checked_file> checked = check_library(name, why);
        std::size_t index = 0;
        if (!checked || batch_of({name, checked->stamp}, index))
            continue;
        batch->keys.push_back({name, checked->stamp});
    }
    if (batch->keys.empty())
        return;
    batch->taken.assign(batch->keys.size(), false);
    batch->run = std::make_unique<trial_run>(batch->keys);
    const std::lock_guard lock(kept().mutex);
    kept().batches.push_back(std::move(batch));
}

trials_ahead::~trials_ahead()
{
    const std::lock_guard lock(kept().mutex);
    kept().batches.remove_if([&](const auto& batch) { return batch->owner == this; });
}

std::optional<trial_outcome> take_trial_ahead(const std::string& name, const file_stamp& stamp)
{
    std::size_t index = 0;
    const std::shared_ptr<trial_batch> batch = batch_of({name, stamp}, index);
    if (!batch)
        return std::nullopt;
    const std::lock_guard lock(batch->finishing);
    const std::vector<trial_outcome>& outcomes = batch->run->finish();
    if (batch->taken[index])
        return std::nullopt;
    batch->taken[index] = true;
    return outcomes[index];
}

} // namespace ostrana::platform
