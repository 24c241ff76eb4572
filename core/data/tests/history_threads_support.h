// Several threads appending to one history set, each through a storage of its own on its own
// handle of the store (a copy of one store, or a store of its own opened on the same file, before
// the threads start or by each thread, which closes it when it is done). Shared by the sanitizer
// suites, which run it in a child with a time limit, and the ThreadSanitizer one.
#pragma once

#include "history_test_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_operation.h>

#include <atomic>
#include <optional>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace history_threads {

// How each thread reaches the store.
enum class sharing
{
    store_copies,             // a copy of the one store
    stores_of_one_file,       // a store of its own, opened on the file of the first
    stores_opened_in_threads, // a store of its own, opened and closed by the thread, the only ones
};

inline const char* describe(sharing way)
{
    switch (way)
    {
    case sharing::store_copies: return "copies of one store";
    case sharing::stores_of_one_file: return "stores of one file";
    default: return "stores opened and closed by the threads";
    }
}

// The operations each thread takes, and every how many it flushes. Threads that open and close
// their own stores end, and close them, at different moments while the others still flush.
inline std::uint64_t records_per_thread(sharing way)
{
    return way == sharing::stores_opened_in_threads ? 90 : 200;
}
inline std::uint64_t flush_period(sharing way)
{
    return way == sharing::stores_opened_in_threads ? 2 : 3;
}

struct outcome
{
    std::uint64_t failed_takes = 0;
    std::uint64_t failed_flushes = 0;
    // Records that a fresh storage does not read back as written: missing, blank, repeated,
    // changed, or out of their thread's order.
    std::vector<std::string> problems;

    bool sound() const { return failed_takes == 0 && failed_flushes == 0 && problems.empty(); }

    std::string text() const
    {
        std::string out = std::to_string(failed_takes) + " operations refused, " + std::to_string(failed_flushes) +
                          " flushes failed, " + std::to_string(problems.size()) + " problems";
        for (std::size_t i = 0; i < problems.size() && i < 10; ++i)
            out += "\n  " + problems[i];
        return out;
    }
};

// The number n of a record written as numbered_operation(n), or -1 when the name is not one.
inline std::int64_t record_number(const ostrana::history_operation& operation)
{
    const std::string prefix = "operation_";
    const std::string& name = operation.name();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    std::int64_t n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
    {
        if (name[i] < '0' || name[i] > '9' || n > 1'000'000)
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

inline bool same_operation(const ostrana::history_operation& a, const ostrana::history_operation& b)
{
    return a.id() == b.id() && a.name() == b.name() && a.time() == b.time() && a.parent_id() == b.parent_id() &&
           a.source() == b.source() && a.destination() == b.destination() && a.options() == b.options() &&
           a.status() == b.status() && a.environment() == b.environment();
}

// Thread t makes its storage, then takes operations t * records .. (t + 1) * records - 1 in order
// (records: records_per_thread), flushing after every flush_period-th and once at the end; the
// threads take their first operations together. With set_first, a storage made before the threads
// has made the history set; otherwise the threads' storages find none. Then a storage made
// afterwards on the first store (opened again when the threads had the only ones) reads the set
// back.
template <typename Storage>
outcome append_from_threads(const std::string& file, sharing way, unsigned threads, bool set_first)
{
    using ostrana::data_store;
    const std::uint64_t records = records_per_thread(way);
    const std::uint64_t period = flush_period(way);
    std::optional<data_store> store(std::in_place, file, data_store::openmode::create);
    if (set_first)
        const Storage maker(*store);
    std::vector<data_store> handles;
    handles.reserve(threads);
    for (unsigned t = 0; t < threads && way != sharing::stores_opened_in_threads; ++t)
    {
        if (way == sharing::store_copies)
            handles.emplace_back(*store);
        else
            handles.emplace_back(file, data_store::openmode::read_write);
    }
    if (way == sharing::stores_opened_in_threads)
        store.reset();

    std::atomic<std::uint64_t> failed_takes{0};
    std::atomic<std::uint64_t> failed_flushes{0};
    std::atomic<unsigned> ready{0};
    {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                std::optional<data_store> own;
                if (way == sharing::stores_opened_in_threads)
                    own.emplace(file, data_store::openmode::read_write);
                std::optional<Storage> storage(std::in_place, own ? *own : handles[t]);
                ++ready;
                while (ready.load() < threads)
                    std::this_thread::yield();
                const std::uint64_t first = t * records;
                for (std::uint64_t i = 0; i < records; ++i)
                {
                    if (!history_testing::emplace_numbered(*storage, first + i))
                        ++failed_takes;
                    if (i % period == period - 1 && !storage->flush_history())
                        ++failed_flushes;
                }
                if (!storage->flush_history())
                    ++failed_flushes;
                // A thread's own store closes as soon as it is done, while others still flush.
                storage.reset();
                own.reset();
            });
        for (auto& worker : workers)
            worker.join();
    }

    outcome result{failed_takes.load(), failed_flushes.load(), {}};
    if (!store)
        store.emplace(file, data_store::openmode::read_write);
    Storage reader(*store);
    const auto back = reader.retrieve_history();
    if (!back)
    {
        result.problems.push_back("the set could not be read back");
        return result;
    }
    const std::uint64_t total = threads * records;
    if (back->size() != total)
        result.problems.push_back(std::to_string(back->size()) + " records read back, " + std::to_string(total) +
                                  " written");
    std::vector<bool> seen(total, false);
    std::vector<std::int64_t> last(threads, -1);
    for (std::size_t i = 0; i < back->size(); ++i)
    {
        const auto& operation = (*back)[i];
        const std::int64_t n = record_number(operation);
        const std::string at = "record " + std::to_string(i);
        if (n < 0 || static_cast<std::uint64_t>(n) >= total)
        {
            result.problems.push_back(at + " is not one of those written (name '" + operation.name() + "')");
            continue;
        }
        if (seen[static_cast<std::size_t>(n)])
            result.problems.push_back(at + " repeats operation " + std::to_string(n));
        seen[static_cast<std::size_t>(n)] = true;
        if (!same_operation(operation, history_testing::numbered_operation(static_cast<std::uint64_t>(n))))
            result.problems.push_back(at + " holds operation " + std::to_string(n) + " changed");
        const std::size_t thread = static_cast<std::size_t>(static_cast<std::uint64_t>(n) / records);
        if (n < last[thread])
            result.problems.push_back(at + " comes before an earlier operation of its thread");
        last[thread] = n;
    }
    std::uint64_t missing = 0;
    for (const bool found : seen)
        missing += found ? 0 : 1;
    if (missing != 0)
        result.problems.push_back(std::to_string(missing) + " operations missing");
    return result;
}

} // namespace history_threads
