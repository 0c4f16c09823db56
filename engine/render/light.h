#ifndef LIGHT_H
#define LIGHT_H

#include "types/iapi/iapi.h"
#include "types/math/color.h"
#include "types/math/matrix4.h"

// One light source: a transform, a kind, three colours and the spot, range,
// attenuation and shadow parameters. Lights are made by the renderer.
class Light : public IAPI {
public:
	enum {
		MODE_DIRECTIONAL,
		MODE_SPOT,
		MODE_POINT
	};

	IOBJ_TYPE(Light, IAPI)

	virtual void set_matrix(const Matrix4 &p_matrix) = 0;
	virtual Matrix4 get_matrix() const = 0;
	virtual void set_mode(int p_mode) = 0;
	virtual int get_mode() const = 0;
	virtual void set_ambient(const Color &p_color) = 0;
	virtual void set_diffuse(const Color &p_color) = 0;
	virtual void set_specular(const Color &p_color) = 0;
	virtual Color get_ambient() const = 0;
	virtual Color get_diffuse() const = 0;
	virtual Color get_specular() const = 0;
	virtual void set_spot_angle(float p_angle) = 0;
	virtual float get_spot_angle() const = 0;
	virtual void set_range(float p_range) = 0;
	virtual float get_range() const = 0;
	virtual void set_attenuation(float p_attenuation) = 0;
	virtual float get_attenuation() const = 0;
	virtual void set_cast_shadows(bool p_enable) = 0;
	virtual bool get_cast_shadows() const = 0;
};

#endif
