#ifndef LAYOUT_GENERATION_H
#define LAYOUT_GENERATION_H

namespace GUI {

// A count that moves whenever something shared by many frames changes in a
// way that can alter minimum sizes: a skin value, a font's metrics, a skin
// override. Layout caches kept between passes remember the count they were
// made at and are stale once it moved, without every frame being told.
class LayoutGeneration {
	static unsigned int count;

public:
	static unsigned int current() { return count; }
	static void advance() { count++; }
};

} // namespace GUI

#endif
