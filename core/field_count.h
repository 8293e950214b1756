// The number of fields of an aggregate, for a static_assert that keeps a
// hand-written copy of a struct (a snapshot of it) in step with the struct.
#pragma once

#include <cstddef>
#include <utility>

namespace field_count_detail {

struct AnyField {
    template <class T>
    operator T() const;  // never defined: only asked whether it would convert
};

template <class T, size_t... I>
constexpr bool InitialisableFrom(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyField{})...}; };
}

template <class T, size_t N = 0>
constexpr size_t CountFields() {
    if constexpr (!InitialisableFrom<T>(std::make_index_sequence<N + 1>())) {
        return N;
    } else {
        return CountFields<T, N + 1>();
    }
}

}  // namespace field_count_detail

template <class T>
inline constexpr size_t kFieldCount = field_count_detail::CountFields<T>();
