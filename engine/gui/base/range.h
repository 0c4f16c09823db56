#ifndef GUI_RANGE_H
#define GUI_RANGE_H

#include "gui/base/gui_types.h"
#include "types/script_detach.h"
#include "types/signals/signals.h"
#include "types/string/ustring.h"

namespace GUI {

// A number inside bounds, shared by the widgets that show or drive it. The
// abstract interface leaves the storage to the implementation; the unit
// value, the text and the stepping helpers work only through the virtual
// operations, so they serve any implementation.
class RangeBase {
public:
	Signal<Method> range_changed_signal; // after bounds, step, page or validity change
	Signal<Method1<double> > value_changed_signal; // with the value just stored

	virtual void set_min(double p_min) = 0;
	virtual double get_min() const = 0;
	virtual void set_max(double p_max) = 0;
	virtual double get_max() const = 0;
	virtual void set(double p_value) = 0;
	virtual double get() const = 0;
	virtual void set_step(double p_step) = 0;
	virtual double get_step() const = 0;
	virtual void set_page(double p_page) = 0;
	virtual double get_page() const = 0;
	// The value as a fraction of max - min; 0 for an empty range.
	virtual double get_unit_value() const;
	virtual void set_unit_value(double p_unit);
	// The value with as many decimals as the step has, at most 4.
	virtual String get_as_text() const;
	int get_step_decimals() const;
	virtual void set_valid(bool p_valid) = 0;
	virtual bool is_valid() const = 0;
	// A script still holding the range then holds nothing.
	virtual ~RangeBase() { script_detach(this); }

	void step_increment();
	void step_decrement();
	// Bounds and step first, so the value is clamped to the new ones.
	void config(double p_min, double p_max, double p_value, double p_step);
};

// The toolkit's range. Invariant kept by set: the stored value lies in
// [min, max - page] before rounding to the step (rounding may carry it up
// to half a step outside). No field ever holds NaN: setters refuse it.
class Range : public RangeBase {
	double min = 0;
	double max = 100;
	double value = 0;
	double step = 1; // 0: no rounding
	double page = 0; // the visible part, taken off the top of the bounds
	bool valid = true; // for the viewers only

public:
	void set_min(double p_min) override;
	double get_min() const override { return min; }
	void set_max(double p_max) override;
	double get_max() const override { return max; }
	void set(double p_value) override;
	double get() const override { return value; }
	void set_step(double p_step) override;
	double get_step() const override { return step; }
	void set_page(double p_page) override;
	double get_page() const override { return page; }
	void set_valid(bool p_valid) override;
	bool is_valid() const override { return valid; }
};

} // namespace GUI

#endif
