/*
 * Moves go_Main only when the anchor's height has changed since the last look.
 */
#include "framework/ratio_to_position.h"

#include "engine/object.h"
#include "framework/vector_util.h"

void RatioToPosition::Apply() {
    if (!go_anchor) return;
    const float y = go_anchor->localPosition().y;
    if (y == prev_y) return;
    prev_y = y;
    // A height of 600 gives (600 - 480) * 0.5 = 60.
    if (y > 500) VectorUtil::localy(go_Main, (y - 480) * 0.5f);
}
