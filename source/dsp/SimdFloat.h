#pragma once

#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define VYN_SIMD_SSE2 1
 #include <emmintrin.h>
#else
 #define VYN_SIMD_SSE2 0
#endif

// Four floats (or two doubles) worked on at once, for the hot loops of the chain. Every operation
// is the IEEE operation of the scalar code on each lane, so a loop written with these gives the
// same results, bit for bit, as the same loop over single values. Without SSE2 the lanes are a
// plain array.
namespace simd
{
#if VYN_SIMD_SSE2
struct Float4
{
    __m128 v;

    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    /** Lanes 0 and 1 from two values, lanes 2 and 3 zero: two channels of one sample. */
    static Float4 pair (float a, float b) noexcept { return { _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
};

struct Mask4
{
    __m128 v;

    bool any() const noexcept { return _mm_movemask_ps (v) != 0; }
    bool all() const noexcept { return _mm_movemask_ps (v) == 0xf; }
    friend Mask4 operator& (Mask4 a, Mask4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    friend Mask4 operator| (Mask4 a, Mask4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
};

/** Two doubles worked on at once: the two chain channels of one sample in the filters, which
    compute in double precision. */
struct Double2
{
    __m128d v;

    static Double2 broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    /** Lanes 0 and 1 of x, widened. */
    static Double2 fromFloats (Float4 x) noexcept { return { _mm_cvtps_pd (x.v) }; }
    /** Both lanes rounded to float in lanes 0 and 1, as a (float) cast rounds; lanes 2 and 3 zero. */
    Float4 toFloats() const noexcept { return { _mm_cvtpd_ps (v) }; }
    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
};

/** a > b per lane (false where either is NaN). */
inline Mask4 greater (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
/** a <= b per lane (false where either is NaN). */
inline Mask4 lessOrEqual (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
/** mask ? a : b per lane. */
inline Float4 select (Mask4 mask, Float4 a, Float4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
}
/** |a|: the sign bit cleared, as std::abs does. */
inline Float4 abs (Float4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
/** juce::jlimit (lower, upper, x): x < lower ? lower : (upper < x ? upper : x), NaN kept. */
inline Float4 limit (Float4 lower, Float4 upper, Float4 x) noexcept
{
    // maxps and minps return their second operand when the comparison fails, so a NaN x stays.
    return { _mm_min_ps (upper.v, _mm_max_ps (lower.v, x.v)) };
}
#else
struct Float4
{
    std::array<float, 4> v;

    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 load (const float* p) noexcept { Float4 r; std::memcpy (r.v.data(), p, sizeof (r.v)); return r; }
    static Float4 pair (float a, float b) noexcept { return { { a, b, 0.0f, 0.0f } }; }
    void store (float* p) const noexcept { std::memcpy (p, v.data(), sizeof (v)); }
    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }

    template <typename Op>
    static Float4 each (Float4 a, Float4 b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return x + y; }); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return x - y; }); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return x * y; }); }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return each (a, b, [] (float x, float y) { return x / y; }); }
};

struct Double2
{
    std::array<double, 2> v;

    static Double2 broadcast (double x) noexcept { return { { x, x } }; }
    static Double2 fromFloats (Float4 x) noexcept { return { { (double) x.v[0], (double) x.v[1] } }; }
    Float4 toFloats() const noexcept { return { { (float) v[0], (float) v[1], 0.0f, 0.0f } }; }
    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
};

struct Mask4
{
    std::array<bool, 4> v;

    bool any() const noexcept { return v[0] || v[1] || v[2] || v[3]; }
    bool all() const noexcept { return v[0] && v[1] && v[2] && v[3]; }
    friend Mask4 operator& (Mask4 a, Mask4 b) noexcept { return { { a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3] } }; }
    friend Mask4 operator| (Mask4 a, Mask4 b) noexcept { return { { a.v[0] || b.v[0], a.v[1] || b.v[1], a.v[2] || b.v[2], a.v[3] || b.v[3] } }; }
};

inline Mask4 greater (Float4 a, Float4 b) noexcept
{
    return { { a.v[0] > b.v[0], a.v[1] > b.v[1], a.v[2] > b.v[2], a.v[3] > b.v[3] } };
}

inline Mask4 lessOrEqual (Float4 a, Float4 b) noexcept
{
    return { { a.v[0] <= b.v[0], a.v[1] <= b.v[1], a.v[2] <= b.v[2], a.v[3] <= b.v[3] } };
}

inline Float4 select (Mask4 mask, Float4 a, Float4 b) noexcept
{
    Float4 r;

    for (size_t i = 0; i < 4; ++i)
        r.v[i] = mask.v[i] ? a.v[i] : b.v[i];

    return r;
}

inline Float4 abs (Float4 a) noexcept
{
    return { { std::abs (a.v[0]), std::abs (a.v[1]), std::abs (a.v[2]), std::abs (a.v[3]) } };
}

inline Float4 limit (Float4 lower, Float4 upper, Float4 x) noexcept
{
    Float4 r;

    for (size_t i = 0; i < 4; ++i)
        r.v[i] = x.v[i] < lower.v[i] ? lower.v[i] : (upper.v[i] < x.v[i] ? upper.v[i] : x.v[i]);

    return r;
}
#endif
} // namespace simd
