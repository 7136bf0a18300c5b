#pragma once
// Internal bookkeeping of the toolkit: the enabled widgets and cameras, in creation order.
#include <cstdint>
#include <vector>

namespace ui {
class Widget;
class Camera;
namespace detail {
std::vector<Widget*>& Widgets();
std::vector<Camera*>& Cameras();
uint64_t NextSeq();
}  // namespace detail
}  // namespace ui
