#pragma once
// Kept for builders outside this folder's screens; the pieces live in the scene kit.
#include "scenes/kit.h"
