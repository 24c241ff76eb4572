// Names made distinct as a reader names repeated labels: the label itself when free, else the
// first free one of label_1, label_2, ...
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace c3d {

// The names given so far, and per label the suffix where its next search starts: names are only
// added, so many channels of one label cost time in proportion to their count.
class distinct_names
{
public:
    // Marks a name taken without giving it.
    void take(const std::string& name) { taken_.insert(name); }

    // The label, or its first free suffixed name; the name is taken from then on.
    std::string give(const std::string& label)
    {
        std::string name = label;
        if (taken_.contains(name))
        {
            std::uint64_t& n = next_suffix_.try_emplace(label, 1).first->second;
            while (taken_.contains(name = label + "_" + std::to_string(n)))
                ++n;
        }
        taken_.insert(name);
        return name;
    }

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, std::uint64_t> next_suffix_;
};

} // namespace c3d
