// Values that a pure function derives from a text, kept by the text: the same text always gives
// the same value, so an entry never goes stale. Texts may come from plug-ins, so the memo is
// bounded: past its bound it starts again rather than grow. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace ostrana::details {

template <typename Value>
class text_memo
{
public:
    explicit text_memo(std::size_t most) : most_(most) {}

    // Copies the value kept for text into out; false when there is none.
    bool find(std::string_view text, Value& out) const
    {
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(text);
        if (found == values_.end())
            return false;
        out = found->second;
        return true;
    }

    void keep(std::string_view text, const Value& value)
    {
        const std::lock_guard lock(mutex_);
        if (values_.size() >= most_)
            values_.clear();
        values_.insert_or_assign(std::string(text), value);
    }

private:
    const std::size_t most_;
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
};

} // namespace ostrana::details
