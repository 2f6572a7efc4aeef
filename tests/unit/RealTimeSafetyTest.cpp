// processBlock must never allocate: the host's audio thread may not wait on the allocator. The
// test counts allocations made on the calling thread while it is armed: with glibc every call of
// malloc, calloc and realloc (JUCE's buffers allocate through these, and operator new ends in
// malloc), elsewhere C++ operator new. Sanitizer builds bring their own allocator, so the count
// runs in the plain build only.

#include "ParameterSettings.h"

#include <processor/PluginProcessor.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VYN_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VYN_TEST_SANITIZED 1
 #endif
#endif

#ifndef VYN_TEST_SANITIZED
 #define VYN_TEST_SANITIZED 0
#endif

#if ! VYN_TEST_SANITIZED && defined(__GLIBC__)
 #define VYN_TEST_COUNTS_MALLOC 1
#else
 #define VYN_TEST_COUNTS_MALLOC 0
#endif

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;
int* volatile probeSink = nullptr;
void* volatile rawProbeSink = nullptr;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

#if VYN_TEST_COUNTS_MALLOC
// glibc's allocator under its internal names; these replace the public entry points for the
// whole test program, so every allocation passes the count on its way.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* memory, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (memory, size);
}
}
#elif ! VYN_TEST_SANITIZED
void* operator new (std::size_t size)
{
    noteAllocation();

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
#endif

namespace
{
using vyn::test::setParameter;

struct CountAllocations
{
    CountAllocations() { allocationCount = 0; countingAllocations = true; }
    ~CountAllocations() { countingAllocations = false; }
};
} // namespace

TEST (RealTime, ProcessBlockDoesNotAllocate)
{
    if (VYN_TEST_SANITIZED)
        GTEST_SKIP() << "sanitizer builds replace the allocator";

    VantorraVynAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512), quad (4, 512), longBlock (2, 40000);
    juce::MidiBuffer midi;
    juce::Random random (1);

    auto fill = [&random] (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    };

    // Every stage switching in and out, coefficient updates, cut-off glides and filter fades,
    // limiter modes, the V3 drift stage, tone position crossfades (also turned round mid-way),
    // bypass, a split block, odd channel counts and a bad sample.
    const auto set = [&processor] (const char* id, float value)
    {
        return std::function<void()> ([&processor, id, value] { setParameter (processor, id, value); });
    };

    const std::function<void()> changes[] = {
        set (ParameterIds::tubeMix, 80.0f),        set (ParameterIds::tapeMix, 60.0f),
        set (ParameterIds::toneTilt, 10.0f),       set (ParameterIds::tonePost, 1.0f),
        set (ParameterIds::outLowCutFreq, 80.0f),  set (ParameterIds::outHighCutFreq, 8000.0f),
        set (ParameterIds::outLowCutFreq, 400.0f), set (ParameterIds::clipMode, 2.0f),
        [&processor] { processor.setV3Enabled (true); processor.setV3Amount (5.0f); },
        set (ParameterIds::tonePost, 0.0f),        set (ParameterIds::inputGain, 9.0f),
        set (ParameterIds::globalMix, 40.0f),      set (ParameterIds::bypassOn, 1.0f),
        set (ParameterIds::bypassOn, 0.0f),        set (ParameterIds::clipMode, 0.0f),
        set (ParameterIds::tonePost, 1.0f),        set (ParameterIds::tapeMix, 0.0f),
        set (ParameterIds::tubeMix, 0.0f),         set (ParameterIds::toneTilt, 50.0f),
        set (ParameterIds::trafoOn, 0.0f),         set (ParameterIds::outLowCutFreq, 0.0f),
        set (ParameterIds::outHighCutFreq, 20001.0f), [&processor] { processor.setV3Enabled (false); },
        set (ParameterIds::clipMode, 1.0f),        set (ParameterIds::globalMix, 0.0f),
        set (ParameterIds::globalMix, 100.0f)
    };

    const auto flipTonePost = [&processor]
    {
        const auto post = processor.parameters.getRawParameterValue (ParameterIds::tonePost)->load() > 0.5f;
        setParameter (processor, ParameterIds::tonePost, post ? 0.0f : 1.0f);
    };

    int allocations = 0;

    for (const auto& change : changes)
    {
        change();

        for (int block = 0; block < 12; ++block)
        {
            // A tone position flip taken back while its crossfade is under way.
            if (block == 1 || block == 2)
                flipTonePost();

            auto& buffer = block % 4 == 0 ? mono : block % 4 == 1 ? quad : stereo;
            fill (buffer);

            if (block == 5)
                buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());

            CountAllocations counting;
            processor.processBlock (buffer, midi);
            allocations += allocationCount;
        }

        fill (longBlock);
        CountAllocations counting;
        processor.processBlock (longBlock, midi);
        allocations += allocationCount;
    }

    EXPECT_EQ (allocations, 0);
}

TEST (RealTime, AllocationCountSeesEveryAllocator)
{
    if (VYN_TEST_SANITIZED)
        GTEST_SKIP() << "sanitizer builds replace the allocator";

    const auto count = [] (const std::function<void()>& action)
    {
        int counted = 0;
        {
            CountAllocations counting;
            action();
            counted = allocationCount;
        }
        return counted;
    };

    EXPECT_GE (count ([] { probeSink = new int (3); delete probeSink; }), 1);
    EXPECT_EQ (count ([] {}), 0);

    if (! VYN_TEST_COUNTS_MALLOC)
        return;

    EXPECT_EQ (count ([] { rawProbeSink = std::malloc (16); std::free (rawProbeSink); }), 1);
    EXPECT_EQ (count ([] { rawProbeSink = std::calloc (4, 4); std::free (rawProbeSink); }), 1);

    rawProbeSink = std::malloc (16);
    EXPECT_EQ (count ([] { rawProbeSink = std::realloc (rawProbeSink, 4096); }), 1);
    std::free (rawProbeSink);

    // JUCE's own buffers, which allocate through malloc and calloc, not operator new.
    EXPECT_GE (count ([] { juce::HeapBlock<float> block (64); block.calloc (128); }), 2);
    EXPECT_GE (count ([] { juce::AudioBuffer<float> buffer (2, 512); }), 1);
}

TEST (RealTime, ParameterListenerDoesNotAllocate)
{
    if (VYN_TEST_SANITIZED)
        GTEST_SKIP() << "sanitizer builds replace the allocator";

    VantorraVynAudioProcessor processor;
    processor.captureSlotBaseline (0);
    setParameter (processor, ParameterIds::tubeMix, 40.0f);
    setParameter (processor, ParameterIds::outLowCutFreq, 300.0f);

    // The listener as the audio thread may run it: every listened id, an id it ignores, and the
    // same again while the suppression window is open.
    const juce::String ids[] = { ParameterIds::inputGain, ParameterIds::toneTilt, ParameterIds::outputGain,
                                 ParameterIds::tubeMix, ParameterIds::tapeMix, ParameterIds::clipMode,
                                 ParameterIds::trafoOn, ParameterIds::globalMix, ParameterIds::outLowCutFreq,
                                 ParameterIds::outHighCutFreq, ParameterIds::tonePost, ParameterIds::bypassOn };
    int allocations = 0;

    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            processor.openSuppressWindow (300);

        for (const auto& id : ids)
        {
            CountAllocations counting;
            processor.parameterChanged (id, 0.5f);
            allocations += allocationCount;
        }
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_NE (processor.slotDirtyMask[0].load(), 0u) << "the quick path did run";
}
