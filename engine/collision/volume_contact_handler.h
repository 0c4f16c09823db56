#ifndef VOLUME_CONTACT_HANDLER_H
#define VOLUME_CONTACT_HANDLER_H

#include "types/math/vector3.h"

// Receives the contacts a separator finds: two world points, the first on
// volume A and the second on volume B. A call whose valid flag is false is
// ignored by every receiver.
class VolumeContactHandler {
public:
	virtual void add_contact(const Vector3 *p_points, bool p_valid) = 0;
	virtual ~VolumeContactHandler() {}
};

#endif
