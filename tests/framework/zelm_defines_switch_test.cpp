// The sound switches read from a damaged preference store: only a whole number counts.
#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "framework/zelm_defines.h"
#include "framework_fixture.h"

namespace {

class ZelmDefinesSwitch : public FrameworkTest {};

TEST_F(ZelmDefinesSwitch, ValueThatIsNoWholeNumberCountsAsNeverSet) {
    struct Case {
        const char* name;
        // A plain function pointer, which works because the lambdas capture nothing; each writes
        // one kind of value into the store.
        void (*store)();
        int reads;
        bool rewritten_as_on;  // the store now holds the integer 1
    };
    // A fraction, a text or a number too large for an int reads as on and is replaced by 1. The
    // stored 1.0 is whole, so it is accepted and left as it is.
    const Case cases[] = {
        {"half", [] { engine::Prefs::SetFloat("SFX", 0.5); }, 1, true},
        {"text", [] { engine::Prefs::SetString("SFX", "off"); }, 1, true},
        {"huge", [] { engine::Prefs::SetFloat("SFX", 1e300); }, 1, true},
        {"off", [] { engine::Prefs::SetInt("SFX", 0); }, 0, false},
        {"on written with a fraction", [] { engine::Prefs::SetFloat("SFX", 1.0); }, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Prefs::DeleteAll();
        c.store();
        // Compares the raw JSON text, because a number comparison could not tell a kept 1.0 from a
        // rewritten 1.
        const std::string before = engine::Prefs::GetJson("SFX");
        EXPECT_EQ(ZelmDefines::isSFX(), c.reads);
        if (c.rewritten_as_on) {
            EXPECT_EQ(engine::Prefs::GetJson("SFX"), "1");
        } else {
            EXPECT_EQ(engine::Prefs::GetJson("SFX"), before);
        }
    }
    // One case is enough for the music switch; the store is emptied first so that nothing is left
    // over from the loop.
    engine::Prefs::DeleteAll();
    engine::Prefs::SetFloat("BGM", 0.5);
    EXPECT_EQ(ZelmDefines::isBGM(), 1) << "the music switch reads the same way";
}

}  // namespace
