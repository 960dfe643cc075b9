#pragma once

#include "processor/HostParameters.h"

#include <cmath>
#include <string>
#include <vector>

// The processor's host parameter rows, seen by the content generator as plain
// decimal ranges: the float limits are rounded back to the decimals they were
// written with, so a value at a limit is written as that decimal.
namespace FactoryContent
{

struct HostParameter
{
    std::string id;
    double minimum;
    double maximum;
    double interval; // 0 = continuous
    double defaultValue;
    bool isBool = false;
    bool isInt = false;
};

inline double asDecimal (float value)
{
    return std::round ((double) value * 1.0e6) / 1.0e6;
}

inline const std::vector<HostParameter>& hostParameters()
{
    static const std::vector<HostParameter> table = []
    {
        std::vector<HostParameter> t;
        for (const auto& d : HostParameters::definitions())
            t.push_back ({ d.id, asDecimal (d.minimum), asDecimal (d.maximum), asDecimal (d.interval), asDecimal (d.defaultValue),
                           d.kind == HostParameters::Kind::boolValue, d.kind == HostParameters::Kind::intValue });
        return t;
    }();
    return table;
}

inline int hostParameterIndex (const std::string& id)
{
    const auto& table = hostParameters();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return (int) i;
    return -1;
}

} // namespace FactoryContent
