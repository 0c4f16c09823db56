#ifndef GUI_TYPES_H
#define GUI_TYPES_H

#include <climits>
#include <cmath>

#include "gui/base/gui_error.h"
#include "types/typedefs.h"

namespace GUI {

// The toolkit's shared enumerations; key codes and key masks are the
// engine's own (os/keyboard.h), so input events pass to the GUI unchanged.
enum MouseButton {
	BUTTON_LEFT = 1,
	BUTTON_MIDDLE = 2,
	BUTTON_RIGHT = 3,
	BUTTON_WHEEL_UP = 4,
	BUTTON_WHEEL_DOWN = 5,
	MOUSEBUTTON_MAX = 6
};

// Bit set of the buttons held during a motion.
enum MouseButtonMask {
	BUTTON_MASK_LEFT = 1,
	BUTTON_MASK_MIDDLE = 2,
	BUTTON_MASK_RIGHT = 4
};

enum FocusMode {
	FOCUS_NONE = 0, // never takes focus
	FOCUS_CLICK = 1, // by click only, skipped by keyboard traversal
	FOCUS_ALL = 2
};

// Also the index order of every four-sided margin array. Every int is a
// value of it (scripts pass any number); users check the range.
enum Margin : int {
	MARGIN_LEFT = 0,
	MARGIN_TOP = 1,
	MARGIN_RIGHT = 2,
	MARGIN_BOTTOM = 3
};

// Every int is a value of it (scripts pass any number); users check the
// range.
enum Direction : int {
	UP = 0,
	LEFT = 1,
	DOWN = 2,
	RIGHT = 3
};

enum Orientation {
	VERTICAL = 0,
	HORIZONTAL = 1
};

enum {
	INVALID_TIMER_ID = -1,
	INVALID_BITMAP_ID = -1,
	INVALID_FONT_ID = -1
};

// An integer pair, used both as a position (x, y) and as a size (width,
// height); each pair of names shares one storage.
struct Point {
	union {
		int x;
		int width;
	};
	union {
		int y;
		int height;
	};

	bool operator==(const Point &p_point) const { return x == p_point.x && y == p_point.y; }

	Point operator+(const Point &p_point) const { return Point(x + p_point.x, y + p_point.y); }
	Point operator-(const Point &p_point) const { return Point(x - p_point.x, y - p_point.y); }
	Point &operator+=(const Point &p_point) { return *this = *this + p_point; }
	Point &operator-=(const Point &p_point) { return *this = *this - p_point; }

	Point operator*(int p_factor) const { return Point(x * p_factor, y * p_factor); }
	// Integer division, truncating toward zero; a zero divisor is reported
	// and leaves the point as it is.
	Point operator/(int p_divisor) const {
		if (p_divisor == 0) {
			GUI_PRINT_ERROR("Point divided by zero");
			return *this;
		}
		return Point(x / p_divisor, y / p_divisor);
	}
	Point &operator*=(int p_factor) { return *this = *this * p_factor; }
	Point &operator/=(int p_divisor) { return *this = *this / p_divisor; }

	void swap_xy() { SWAP(x, y); }

	Point() :
			x(0), y(0) {}
	Point(int p_x, int p_y) :
			x(p_x), y(p_y) {}
};

typedef Point Size;

// The points p with pos.x <= p.x < pos.x + size.width, likewise on y: the
// right and bottom edges lie outside, and rectangles that only touch at an
// edge still count as intersecting.
struct Rect {
	Point pos;
	Size size;

	int right() const { return pos.x + size.width; }
	int bottom() const { return pos.y + size.height; }

	bool has_no_area() const { return size.width <= 0 || size.height <= 0; }
	bool no_area() const { return has_no_area(); }

	bool intersects_with(const Rect &p_rect) const {
		return pos.x <= p_rect.right() && right() >= p_rect.pos.x &&
				pos.y <= p_rect.bottom() && bottom() >= p_rect.pos.y;
	}

	// Shared edges allowed.
	bool contains(const Rect &p_rect) const {
		return p_rect.pos.x >= pos.x && p_rect.pos.y >= pos.y &&
				p_rect.right() <= right() && p_rect.bottom() <= bottom();
	}

	bool has_point(const Point &p_point) const {
		return p_point.x >= pos.x && p_point.x < right() &&
				p_point.y >= pos.y && p_point.y < bottom();
	}

	// The intersection; zero-sized for rectangles that only touch, all zero
	// for rectangles apart.
	Rect clip(const Rect &p_rect) const {
		if (!intersects_with(p_rect))
			return Rect();
		Point corner(MAX(pos.x, p_rect.pos.x), MAX(pos.y, p_rect.pos.y));
		Point end(MIN(right(), p_rect.right()), MIN(bottom(), p_rect.bottom()));
		return Rect(corner, end - corner);
	}

	// The bounding rectangle of both.
	Rect merge(const Rect &p_rect) const {
		Point corner(MIN(pos.x, p_rect.pos.x), MIN(pos.y, p_rect.pos.y));
		Point end(MAX(right(), p_rect.right()), MAX(bottom(), p_rect.bottom()));
		return Rect(corner, end - corner);
	}

	Rect() {}
	explicit Rect(const Point &p_pos) :
			pos(p_pos) {}
	Rect(const Point &p_pos, const Size &p_size) :
			pos(p_pos), size(p_size) {}
};

struct Color {
	Uint8 r, g, b, a;

	// Brightness: the mean of the three colour channels.
	int get_v() const { return (r + g + b) / 3; }

	// Opaque black.
	Color() :
			r(0), g(0), b(0), a(255) {}
	// Grey of level p_v (its low 8 bits), opaque.
	explicit Color(int p_v) :
			r(Uint8(p_v)), g(Uint8(p_v)), b(Uint8(p_v)), a(255) {}
	Color(Uint8 p_r, Uint8 p_g, Uint8 p_b, Uint8 p_a = 255) :
			r(p_r), g(p_g), b(p_b), a(p_a) {}
};

// A real that becomes a pixel, line or skin value: truncated toward zero
// after clamping into int (NaN gives 0), so no value overflows the cast.
inline int clamp_to_int(double p_value) {
	if (std::isnan(p_value))
		return 0;
	if (p_value >= double(INT_MAX))
		return INT_MAX;
	if (p_value <= double(INT_MIN))
		return INT_MIN;
	return int(p_value);
}

} // namespace GUI

#endif
