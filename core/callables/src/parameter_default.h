// Reading a pipeline parameter's default from its YAML value: each scalar as YAML 1.2's core
// schema reads it ("2nd" and '007' are texts, 12abc is no number), checked against the
// parameter's declared type as the same value in a callable's configuration would be.
#pragma once

#include <ostrana/flow_property.h>

#include <pembrix/yaml.h>

#include <string>
#include <vector>

namespace ostrana {

// Sets the parameter's default from a scalar, or from a sequence of scalars, and returns true;
// refuses (appending messages that name the parameter) a map, a sequence inside the sequence, and
// a value not of the parameter's declared type. Texts stay texts, integers that fit 64 bits stay
// integers (beyond the signed range, numbers), and a list's items are read each as what it is,
// so [1, 2.5] is a list of numbers and [1, 2] a list of integers. A boolean parameter also takes
// 0 and 1, which pipelines pass for booleans.
bool read_parameter_default(const pembrix::yaml::ryml_wrapper& node, flow_property_pimpl& parameter,
                            std::vector<std::string>& errors);

} // namespace ostrana
