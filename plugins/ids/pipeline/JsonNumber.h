// Numbers of outside documents (graph files, configurations, creation entries, prompt files) into
// fixed-width fields. A JSON integer, a floating number (cut toward zero for an integer field) or a
// boolean (0 or 1) is taken when it fits the field. Any other type throws the JSON library's type
// error 302, a number the field cannot hold its out-of-range error 406: the reader refuses the
// document as it refuses any other bad value, instead of wrapping the number or converting it with
// undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace zvpipe {

template <typename T, typename Json>
T JsonNumber(const Json& v) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "a number field");
    using Limits = std::numeric_limits<T>;
    if (v.is_boolean()) return static_cast<T>(v.template get<bool>() ? 1 : 0);
    if (!v.is_number())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be number, but is ") + v.type_name(), &v);
    auto refuse = [&v]() {
        return nlohmann::json::out_of_range::create(
            406, "number " + v.dump() + " is out of range of its field", &v);
    };
    if constexpr (std::is_floating_point_v<T>) {
        const double d = v.template get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(Limits::max())) throw refuse();
        return static_cast<T>(d);
    } else {
        if (v.is_number_float()) {
            // Bounds exact in double: the field's maximum plus one is a power of two.
            const double d = v.template get<double>();
            const double above = static_cast<double>(Limits::max()) + 1.0;
            const double below = Limits::is_signed ? static_cast<double>(Limits::min()) : 0.0;
            if (!(d < above) || !(d > below - 1.0 || d == below)) throw refuse();
            return static_cast<T>(d);
        }
        if (v.is_number_unsigned()) {
            const uint64_t u = v.template get<uint64_t>();
            if (u > static_cast<uint64_t>(Limits::max())) throw refuse();
            return static_cast<T>(u);
        }
        const int64_t i = v.template get<int64_t>();
        if constexpr (Limits::is_signed) {
            if (i < static_cast<int64_t>(Limits::min()) || i > static_cast<int64_t>(Limits::max()))
                throw refuse();
        } else {
            if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(Limits::max()))
                throw refuse();
        }
        return static_cast<T>(i);
    }
}

}  // namespace zvpipe
