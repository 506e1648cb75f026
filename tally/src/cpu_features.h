#pragma once
// Which wider vector units this processor has, asked once. The tally is built
// for the SSE2 baseline of every x86-64 processor; code for wider units is
// compiled beside it (target attributes) and chosen here at run time.
//
// VELMOOR_TARGET_AVX2_BEGIN / _END bracket code compiled for AVX2 only.

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#define VELMOOR_X86 1
#endif

#if defined(VELMOOR_X86) && (defined(__GNUC__) || defined(__clang__))
#define VELMOOR_HAVE_AVX2_PATH 1
#if defined(__clang__)
#define VELMOOR_TARGET_AVX2_BEGIN                                                                                      \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VELMOOR_TARGET_AVX2_END _Pragma("clang attribute pop")
#else
#define VELMOOR_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VELMOOR_TARGET_AVX2_END _Pragma("GCC pop_options")
#endif
#endif

namespace velmoor::detail {

// True when the processor and the operating system support AVX2.
inline bool cpuHasAvx2()
{
#if defined(VELMOOR_HAVE_AVX2_PATH)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

} // namespace velmoor::detail
