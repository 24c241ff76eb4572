// Settings: a sync of one changed key, through an object that stays (set, sync) and through one made
// for it (read, set, sync at its destruction), on files of 10 to 100,000 keys (an application keeps
// tens; the largest is far beyond any). Only the framework's public interface is used, so that the
// same binary times the previous version of the library when LD_LIBRARY_PATH leads to it.
#include "bench_support.h"

#include <pembrix/application_core.h>
#include <pembrix/settings.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A settings file of `keys` keys in a scratch folder, for an application object of its own; the
// environment and the process's application object are given back at the end.
class settings_place
{
public:
    explicit settings_place(std::int64_t keys)
    {
        if (const char* set = std::getenv("XDG_DATA_HOME"))
            saved_ = set;
        ::setenv("XDG_DATA_HOME", scratch_.file("data").c_str(), 1);
        app_.set_organization_name("Bench");
        app_.set_application_name("Settings");
        pembrix::settings s;
        for (std::int64_t i = 0; i < keys; ++i)
            s.set_value("key-" + std::to_string(i), "value of key " + std::to_string(i));
        s.sync();
    }
    settings_place(const settings_place&) = delete;
    settings_place& operator=(const settings_place&) = delete;
    ~settings_place()
    {
        if (saved_)
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    bench::scratch_folder scratch_;
    std::optional<std::string> saved_;
    pembrix::application_core app_{0, nullptr};
};

void settings_sync_one_key(benchmark::State& state)
{
    const settings_place place(state.range(0));
    pembrix::settings s;
    std::int64_t round = 0;
    for (auto _ : state)
    {
        s.set_value("key-0", std::to_string(++round));
        s.sync();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(settings_sync_one_key)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void settings_new_object_one_key(benchmark::State& state)
{
    const settings_place place(state.range(0));
    std::int64_t round = 0;
    for (auto _ : state)
    {
        pembrix::settings s;
        s.set_value("key-0", std::to_string(++round));
    } // synced by the destruction
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(settings_new_object_one_key)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
