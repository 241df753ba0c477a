/*
 * Checks that the factory hands out a separate Whisper engine on each call, with a runtime of its
 * own that holds no recogniser and no signature yet.
 */
#include "ai/ondevice/OnDeviceTestSupport.h"

#include "ai/ondevice/OnDeviceEngineFactory.h"
#include "ai/ondevice/WhisperLocalEngine.h"

namespace {

using OnDeviceEngineFactoryTest = OnDeviceTest;

TEST_F(OnDeviceEngineFactoryTest, EveryCallMakesAnEngineWithItsOwnEmptyRuntime)
{
    std::unique_ptr<TranscriptionEngine> first = makeOnDeviceTranscriptionEngine();
    std::unique_ptr<TranscriptionEngine> second = makeOnDeviceTranscriptionEngine();
    auto* a = dynamic_cast<WhisperLocalEngine*>(first.get());
    auto* b = dynamic_cast<WhisperLocalEngine*>(second.get());
    // ASSERT rather than EXPECT: the lines below dereference both pointers, so a failed cast has
    // to end the test here.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(&a->runtime(), &b->runtime());
    EXPECT_EQ(a->runtime().recognizer(), nullptr);
    EXPECT_EQ(a->runtime().runtimeSignature(), std::nullopt);
    // Made even when no model is installed; it says so itself.
    EXPECT_FALSE(a->isConfigured());
}

}  // namespace
